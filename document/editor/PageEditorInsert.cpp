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

// What the steps of one lot, title or position insert share.
struct TPageEditor::TInsertRun {
  TInsertKind Kind;
  QChar Letter;
  TZRFirstPage* First = nullptr;
  bool AddressCase = false;  // inserted below the address (first page, no band active)
  QPointer<TZRCustomBand> Band;  // the band the new one follows
  int Header = 0;                // height of a position header put in before the new band
  int HeadHeight = 0;
  bool Fits = false;
  int32_t AnchorSuccessor = 0;
};

void TPageEditor::InsertElement(TInsertKind kind) {
  if (!InsertPreamble()) return;
  TInsertRun r;
  r.Kind = kind;
  r.Letter = kind == TInsertKind::Lot     ? QLatin1Char('L')
             : kind == TInsertKind::Title ? QLatin1Char('T')
                                          : QLatin1Char('P');
  r.First = qobject_cast<TZRFirstPage*>(FPage.data());
  r.AddressCase = FPage->PageNumber == 1 && r.First && r.First->AddressBand && GetAdressBand();
  r.Band = r.AddressCase ? nullptr : GetActiveBand(true);
  // Leaving the edit being typed in posts its value; leaving the band stores it.
  FWorkDock->setFocus();
  QApplication::processEvents();
  if (!FPage) return InsertEpilogue();
  r.HeadHeight = FPageSize->PosHeadHeight;
  const TInsertStep anchored = r.AddressCase ? AnchorBelowAddress(r) : r.Band ? AnchorAfterBand(r) : AnchorOnEmptyPage(r);
  if (anchored == TInsertStep::Again) {
    InsertEpilogue();
    return InsertElement(kind);
  }
  if (anchored == TInsertStep::Stop) return InsertEpilogue();

  if (!r.AddressCase && r.Band) r.Band->UpdatePagePosition();
  const int areaBottom = FPage->BandAreaTop + FPage->BandAreaHeight;
  r.Fits = BandFits(r.Letter, PageSize::BodyHeight(FPageSize), areaBottom);
  r.AnchorSuccessor = r.Band && r.Band->RecordPosition() != 0 && InsReadAt(POS_Erf, r.Band->RecordPosition()) == 0
                          ? InsField(POS_Erf, "NAECHST").toInt()
                          : 0;
  RelayoutPending = true;

  TZRCustomBand* made = MakeInsertedBand(r);
  QPointer<TZRCustomBand> fresh = made;
  FLastInserted = made;
  made->OnSaved = [this](QObject*) { NewBandSaved(); };
  // Keys, copy events and the kind's toolbar states, as the page's own bands have them.
  WireBand(made);
  PlaceNewBand(made, areaBottom + r.Header);
  if (made->isVisible()) made->setFocus();
  QApplication::processEvents();
  if (r.Fits)
    StoreInsertedBand(r, fresh);
  else if (fresh)
    StoreInsertedBandOnNewPage(r, fresh);
  InsertEpilogue();
}

// Below the address: after the pre-text when there is one (as though it had been active), else
// at the top of the body.
TPageEditor::TInsertStep TPageEditor::AnchorBelowAddress(TInsertRun& r) {
  if (HeadErstePos() != 0) {
    TZRCustomBand* one = GetBand(1);
    if (!one || InsBandLetter(one).isNull()) {
      if (Slots().ZoomWorkSize) Slots().ZoomWorkSize(*this);
      one = GetBand(1);
    }
    if (one && InsBandLetter(one) == QLatin1Char('V')) {
      SetActiveBand(1);
      QApplication::processEvents();
      return TInsertStep::Again;
    }
  }
  r.First->AddressBand->setFocus();
  QApplication::processEvents();
  FPage->CurrentPos = 0;
  FPage->CurrentBandIndex = 0;
  FPage->BandAreaTop = r.First->AddressBand->y();
  FPage->BandAreaHeight = r.First->AddressBand->height();
  return TInsertStep::Go;
}

// After the active band, once it is stored: a position not after a number still to be mended
// nor after the grand total; a lot or title only when the user agrees to take what follows.
TPageEditor::TInsertStep TPageEditor::AnchorAfterBand(TInsertRun& r) {
  QPointer<TZRCustomBand>& band = r.Band;
  LeaveBand(band);
  // A band that could not be stored was reported already.
  if (band->RecordPosition() == 0 && band->Kind != QLatin1Char('G')) return TInsertStep::Stop;
  const QChar at = InsBandLetter(band);
  if (r.Kind == TInsertKind::Position) {
    if (auto* pos = qobject_cast<TZRPosBand*>(band.data());
        pos && pos->NumberEdit() && pos->NumberEdit()->text().contains(QLatin1Char('?'))) {
      Messages::ShowError(QStringLiteral(
          "Bitte ändern Sie zuerst die Position(en), die ein\r\nFragezeichen in der Nummer enthalten, da die "
          "Anlage\r\neiner neuen Position sonst nicht möglich ist."));
      return TInsertStep::Stop;
    }
    if (at == QLatin1Char('G')) {
      // Nothing goes after the grand total.
      Timer_PosButton->stop();
      TButtonPosition->setEnabled(false);
      return TInsertStep::Stop;
    }
  }
  if (band->RecordPosition() != 0) InsReadAt(POS_Erf, band->RecordPosition());
  const int32_t successor = InsField(POS_Erf, "NAECHST").toInt();
  if (!InsertTakesFollowers(r, successor)) return TInsertStep::Stop;
  if (!band) return TInsertStep::Stop;
  band->UpdatePagePosition();
  FPage->CurrentPos = band->RecordPosition();
  FPage->CurrentBandIndex = int16_t(FPage->Bands.indexOf(band.data()) + 1);
  if (at == QLatin1Char('V')) {
    AddPosHeadBand(2);
    r.Header = r.HeadHeight;
  }
  return TInsertStep::Go;
}

// A new lot takes the titles and positions after it, a new title the positions: the user says
// yes first. False when the insert stops.
bool TPageEditor::InsertTakesFollowers(TInsertRun& r, int32_t successor) {
  auto confirmed = [&](const QString& question) {
    if (Messages::MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbCancel) == mrYes) return true;
    if (r.Band) r.Band->setFocus();
    return false;
  };
  if (r.Kind == TInsertKind::Lot && successor != 0) {
    int32_t found = 0;
    if (!FindLotInsertPoint(QLatin1Char('L'), false, found)) {
      Messages::ShowError(QStringLiteral("An dieser Stelle kann kein Los eingefügt werden."));
      return false;
    }
    if (found != 0 && InsReadAt(POS_Erf, found) != 0) {
      Messages::ShowError(QStringLiteral("Es ist ein Problem beim Einfügen von einem Los aufgetreten."));
      return false;
    }
    if (!confirmed(QStringLiteral("Neues Los erstellen\r\n\r\nAlle nachfolgenden Titel und Positionen werden dem neuen "
                                  "Los zugeordnet.\r\nMöchten Sie den Vorgang fortsetzen?")))
      return false;
  }
  if (r.Kind == TInsertKind::Title && successor != 0 && InsReadAt(POS_Erf, successor) == 0 &&
      InsField(POS_Erf, "KZ") == QLatin1String("P")) {
    if (!confirmed(QStringLiteral("Neuen Titel erstellen\r\n\r\nAlle nachfolgenden Positionen werden dem neuen Titel "
                                  "zugeordnet.\r\nMöchten Sie den Vorgang fortsetzen?")))
      return false;
  }
  return true;
}

// A page without bands: the position header comes first (after a text, when the user says so).
TPageEditor::TInsertStep TPageEditor::AnchorOnEmptyPage(TInsertRun& r) {
  TZRCustomBand* one = GetBand(1);
  if (!one) {
    AddPosHeadBand(1);
    r.Header = r.HeadHeight;
  } else if (InsIsTextBand(one) && r.Kind != TInsertKind::Lot) {
    const bool title = r.Kind == TInsertKind::Title;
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
      r.Band = GetBand(1);
      LeaveBand(r.Band);
      if (r.Band) {
        r.Band->UpdatePagePosition();
        FPage->CurrentPos = r.Band->RecordPosition();
        FPage->CurrentBandIndex = int16_t(FPage->Bands.indexOf(r.Band.data()) + 1);
      }
      r.Header = r.HeadHeight;
    }
  } else {
    r.Header = r.HeadHeight;
  }
  return TInsertStep::Go;
}

// The new band of the kind, on a new record; a position in an alternative title is made
// alternative.
TZRCustomBand* TPageEditor::MakeInsertedBand(const TInsertRun& r) {
  switch (r.Kind) {
    case TInsertKind::Lot: {
      auto* lot = new TZRLosBand(FPage, FPositionContr.get(), FPageSize);
      lot->ApplyZoom();
      lot->SetRecord(POSLOS_Erf, 0, ProjectKey);
      return lot;
    }
    case TInsertKind::Title: {
      auto* title = new TZRTitelBand(FPage, FPositionContr.get(), FPageSize);
      title->ApplyZoom();
      title->SetRecord(POSTITEL, 0, ProjectKey);
      return title;
    }
    case TInsertKind::Position: break;
  }
  auto* pos = new TZRPosBand(FPage, FPositionContr.get(), FPageSize);
  pos->SetTeilRecNr(PartNumber);
  pos->ApplyZoom();
  const QChar at = InsBandLetter(r.Band);
  if (r.Band && (at == QLatin1Char('P') || at == QLatin1Char('T')) && InAlternativeTitle(r.Band->RecordPosition()))
    pos->SetMakeAlternative(true);
  pos->LoadPosition(POS_Erf, 0, ProjectKey, FKT_Erf, PTX_ERF, POSTXTRTF, DTX_MPos, KRE_Erf,
                    TButtonShortLong->isChecked());
  pos->OnPreisBerechnung = [this](int32_t ofs) { PositionPriced(ofs); };
  pos->OnPosGehoertZuAlternativTitel = [this](int32_t ofs) { return ResetAlternativeTitle(ofs); };
  if (!r.Fits) pos->SetEditsEnabled(false);
  return pos;
}

// The band fits the page: a position is stored at once (inserted and numbered, then active
// again); a lot or title waits for its entry.
void TPageEditor::StoreInsertedBand(const TInsertRun& r, QPointer<TZRCustomBand>& fresh) {
  if (r.Kind == TInsertKind::Position && fresh) {
    ++BandCount;
    if (fresh->Left()) fresh->Activate(fresh);
    fresh->Deactivate(fresh);
    const int32_t stored = fresh ? fresh->RecordPosition() : 0;
    if (r.AddressCase && stored != 0 && Slots().ZoomWorkSize) {
      Slots().ZoomWorkSize(*this);
      SetActiveBand(2);
    }
    if (stored != 0) FocusNewPosition(stored);
  } else if (fresh && fresh->Left()) {
    fresh->setFocus();
  }
}

// The band does not fit: it is stored and the editor moves on to the page it lands on, the
// closing commands locked meanwhile.
void TPageEditor::StoreInsertedBandOnNewPage(const TInsertRun& r, QPointer<TZRCustomBand>& fresh) {
  TButtonBeenden->setEnabled(false);
  TButtonSpeichern->setEnabled(false);
  TButtonDrucken->setEnabled(false);
  if (fresh->Left()) fresh->Activate(fresh);
  fresh->Deactivate(fresh);
  const int32_t stored = fresh ? fresh->RecordPosition() : 0;
  if (stored != 0) {
    const bool toLast = r.Kind == TInsertKind::Lot ? r.AnchorSuccessor == 0 : NewDocument;
    if (r.Kind == TInsertKind::Lot) Relayout();
    MoveOnAfterInsert(toLast, stored);
    if (r.Kind == TInsertKind::Position) FocusNewPosition(stored);
  }
  if (!WindowClosing) {
    TButtonBeenden->setEnabled(true);
    TButtonSpeichern->setEnabled(true);
    TButtonDrucken->setEnabled(bool(Slots().Drucken));
  }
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

// What the steps of one text insert share.
struct TPageEditor::TTextInsertRun {
  QChar Letter;
  bool FromClipboard = false;
  QStringList ClipLines;         // the closing text from the clipboard
  QPointer<TZRCustomBand> Band;  // the band the new text follows
  int Header = 0;                // height of a position header put in before the text
};

void TPageEditor::TButtonTextClick(QChar letter, bool fromClipboard) {
  if (FBusy > 0 || !FPage || !FPageSize) return;
  FLastInserted = nullptr;
  TTextInsertRun r;
  r.Letter = letter;
  r.FromClipboard = fromClipboard;
  // The clipboard is checked first: a refusal leaves the document as it was.
  if (fromClipboard && !ClosingTextFromClipboard(r.ClipLines)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (PrepareTextInsert(r) && AnchorText(r)) PlaceTextBand(r);
  RelayoutPending = true;
  if (FBandDock) FBandDock->setEnabled(true);
  QApplication::restoreOverrideCursor();
}

// The clipboard's text below its first line "ABSCHLUSSTEXT"; false (after the message) when it
// holds none.
bool TPageEditor::ClosingTextFromClipboard(QStringList& lines) {
  try {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
      Messages::ShowError(QStringLiteral("Kein entsprechendes Clipboard - Format(Daten) gefunden"));
      return false;
    }
    lines = data->text().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("ABSCHLUSSTEXT")) {
      Messages::ShowError(QStringLiteral("Falsches Clipboard - Format(Daten) oder keine Daten gefunden!"));
      return false;
    }
    lines.removeFirst();
  } catch (const std::exception&) {
    Messages::ShowError(QStringLiteral("Ein Fehler ist durch ein falsches Clipboard - Format(Daten) aufgetreten"));
    return false;
  }
  return true;
}

// The head is stored (a new document first becomes one) and the active band left; false when
// the insert stops.
bool TPageEditor::PrepareTextInsert(TTextInsertRun& r) {
  if (NewDocument) {
    NewBandSaved();
    if (NewDocument) return false;
  } else if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) {
    first->StoreHead(FKT_Erf);
    if (StoreHead() != 0) return false;
  }
  r.Band = GetActiveBand(false);
  if (r.Band) {
    LeaveBand(r.Band);
  } else {
    r.Band = GetBand(1);
    if (!r.Band && HeadErstePos() != 0) {
      if (Slots().ZoomWorkSize) Slots().ZoomWorkSize(*this);
      r.Band = GetBand(1);
    }
  }
  QApplication::processEvents();
  if (!FPage) return false;
  Relayout();
  if (!r.Band) TakeAddressAnchor();
  return true;
}

// The new band goes after that band.
void TPageEditor::TakeBandAnchor(TZRCustomBand* b) {
  b->UpdatePagePosition();
  FPage->CurrentPos = b->RecordPosition();
  FPage->CurrentBandIndex = int16_t(FPage->Bands.indexOf(b) + 1);
}

// The new band goes below the address of the first page.
void TPageEditor::TakeAddressAnchor() {
  auto* first = qobject_cast<TZRFirstPage*>(FPage.data());
  if (!first || !first->AddressBand) return;
  first->AddressBand->setFocus();
  QApplication::processEvents();
  FPage->CurrentPos = 0;
  FPage->CurrentBandIndex = 0;
  FPage->BandAreaTop = first->AddressBand->y();
  FPage->BandAreaHeight = first->AddressBand->height();
}

// Where the text goes by its kind; false when the insert stops (or showed the existing one).
bool TPageEditor::AnchorText(TTextInsertRun& r) {
  if (r.Letter == QLatin1Char('X')) {
    if (r.Band) {
      TakeBandAnchor(r.Band);
      if (InsBandLetter(r.Band) == QLatin1Char('V')) {
        AddPosHeadBand(2);
        r.Header = FPageSize->PosHeadHeight;
      }
    } else if (!GetBand(1)) {
      AddPosHeadBand(1);
      r.Header = FPageSize->PosHeadHeight;
    }
    return true;
  }
  if (r.Letter == QLatin1Char('A') && r.Band) return AnchorClosingText(r);
  if (r.Letter == QLatin1Char('V') && r.Band) return AnchorPreText(r);
  if (r.Band) TakeBandAnchor(r.Band);
  return true;
}

// To the last page when the editor shows another; false when the page cannot be left.
bool TPageEditor::GoToLastPage() {
  const int last = LastPage();
  if (FPage->PageNumber == last) return true;
  WantedPage = last;
  if (!PageOK()) return false;
  MakePage(WantedPage, false);
  return true;
}

// To the first page when the editor shows another; false when the page cannot be left.
bool TPageEditor::GoToFirstPage() {
  if (FPage->PageNumber == 1) return true;
  WantedPage = 1;
  if (!PageOK()) return false;
  MakePage(1, false);
  return true;
}

// The closing text goes after the grand total of the last page. One closing text per document:
// the existing one is shown instead.
bool TPageEditor::AnchorClosingText(TTextInsertRun& r) {
  if (!PageOK() || !PageOKTerminate()) return false;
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
      if (!GoToLastPage()) return false;
      SetActiveBandOfs(existing);
      return false;
    }
  }
  if (InsBandLetter(r.Band) != QLatin1Char('G')) {
    if (!GoToLastPage()) return false;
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
      r.Band = total;
    } else if (!r.Band) {
      r.Band = GetActiveBand(true);
      LeaveBand(r.Band);
    }
  }
  if (r.Band) {
    const int32_t current = InsBandLetter(r.Band) == QLatin1Char('G') ? -99 : r.Band->RecordPosition();
    TakeBandAnchor(r.Band);
    FPage->CurrentPos = current;
  }
  return true;
}

// The pre-text goes below the address of the first page; the existing one is shown instead.
bool TPageEditor::AnchorPreText(TTextInsertRun& r) {
  if (!PageOK()) return false;
  TVAccess& t = *POS_Erf;
  const int32_t firstPos = HeadErstePos();
  if (InsReadAt(&t, firstPos) == 0 && InsField(&t, "KZ") == QLatin1String("V")) {
    if (!GoToFirstPage()) return false;
    SetActiveBandOfs(firstPos);
    return false;
  }
  LeaveBand(r.Band);
  if (!GoToFirstPage()) return false;
  r.Band = nullptr;
  TakeAddressAnchor();
  return true;
}

// The text band at its place, stored at once; the editor moves on to its page when it does not
// fit.
void TPageEditor::PlaceTextBand(TTextInsertRun& r) {
  const QChar letter = r.Letter;
  const int areaBottom = FPage->BandAreaTop + FPage->BandAreaHeight;
  const bool fits = BandFits(letter, PageSize::BodyHeight(FPageSize), areaBottom);
  RelayoutPending = true;
  auto* text = new TZRTextBand(FPage, FPageSize);
  text->ApplyZoom();
  if (POSTXTRTF) POSTXTRTF->ClearBuffer();
  text->Abschlusstext = letter == QLatin1Char('A');
  text->LoadText(POSTXT_Erf, letter, POSTXTRTF, PTX_ERF, POS_Erf, FKT_Erf, ProjectKey, 0);
  if (letter == QLatin1Char('A')) EnableFontButtons(true);
  if (r.FromClipboard && text->Edit()) text->Edit()->setPlainText(r.ClipLines.join(QLatin1Char('\n')));
  QPointer<TZRCustomBand> fresh = text;
  FLastInserted = text;
  PlaceNewBand(text, areaBottom + r.Header);
  text->OnSaved = [this](QObject*) { NewBandSaved(); };
  text->OnBandChanged = [this](QObject*, int) { Relayout(); };
  if (text->isVisible()) text->setFocus();
  QApplication::processEvents();
  if (fresh) {
    if (fresh->Left()) fresh->Activate(fresh);
    fresh->Deactivate(fresh);
  }
  const int32_t stored = fresh ? fresh->RecordPosition() : 0;
  if (stored == 0) return;
  if (!fits) {
    MoveOnAfterInsert(NewDocument, stored);
  } else {
    SetActiveBandOfs(stored);
    QApplication::processEvents();
    if (fresh && fresh->Left() && fresh->isAncestorOf(QApplication::focusWidget())) fresh->Activate(fresh);
  }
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
