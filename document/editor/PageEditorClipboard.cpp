// The page editor's copy and paste of positions through the system clipboard, and the copy of
// elements picked in the project selection (TElementCopier).
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>

#include <memory>

#include "BTRVIParams.h"
#include "BandCalls.h"
#include "DocumentRecords.h"
#include "EditorCalls.h"
#include "ElementCopier.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PositionNumbering.h"
#include "PositionsClipboard.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "Waiting.h"
#include "ZRLabel.h"
#include "ZRLosBand.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionContr.h"
#include "ZRTitelBand.h"

namespace {

// Field i (from 0) of a clipboard line.
QString ClipField(const QString& line, int i) {
  // Empty parts are kept by the split, so field numbers stay fixed: "a;;c" gives "c" for i = 2,
  // and i = 5 gives an empty string instead of an access past the end.
  const QStringList f = line.split(QLatin1Char(';'));
  return i < f.size() ? f.at(i) : QString();
}

}  // namespace

// Both hooks work as a pair: the first lets the selection fill FormControll->CopyList, the second
// starts CopyPositions, which empties that list again.
void RegisterPageEditorCopy() {
  TPageEditor::Commands& c = TPageEditor::Slots();
  // "Kopieren" (TButtonCopyClick) checks the place, lets the band open the project selection
  // in its copy mode and then copies what was chosen.
  BandCalls::SetProjectSearchHook([](QWidget* editor, TZRCustomBand*) {
    TSearchFktCall call;
    call.PositionsKopie = true;
    // Cleared before the dialog opens, so entries left from an earlier selection cannot be copied
    // along with the new ones.
    if (FormControll) FormControll->CopyList.clear();
    if (!ShowSearchFkt(editor, call)) return;
    // Set only after a confirmed selection; CopyPositions reads it later as the source project.
    BTRVI::LetzteKopieKommNr = call.KommNr;
  });
  // Goes through ClipboardAction and not straight to CopyPositions, so the busy and pasting checks
  // hold here too.
  TPageEditor::CopyPositionsHook() = [](TPageEditor& editor, TZRCustomBand*) { editor.ClipboardAction(&editor, 2); };
  c.Renumber = [](TPageEditor& editor) { editor.TButtonRenumberClick(); };
}

// A pressed button means manual numbering. A missing or non-checkable button counts as automatic.
bool TPageEditor::AutoNumbering() const {
  return !(TButtonRenumber && TButtonRenumber->isCheckable() && TButtonRenumber->isChecked());
}

// Connects a band's requests to this editor; bands other than positions and titles pass through
// unchanged. The callbacks hold the editor's bare pointer, so they must not fire after the editor
// is gone.
void TPageEditor::RouteCopyEvents(TZRCustomBand* band) {
  if (!band) return;
  if (auto* pos = qobject_cast<TZRPosBand*>(band)) {
    pos->OnClipBoard = [this](QObject* sender, uint16_t mode) { ClipboardAction(sender, mode); };
  } else if (auto* title = qobject_cast<TZRTitelBand*>(band)) {
    title->OnAlternativTitel = [this](QObject* sender, int32_t ofs, bool on) { SetAlternativeTitle(sender, ofs, on); };
    title->OnTitelNachtrag = [this](QObject* sender, int32_t ofs, bool on) { SetTitleSupplement(sender, ofs, on); };
  }
}

// Mode 0 copies the marked positions, 1 pastes, 2 copies the project selection; other values do
// nothing. The Pasting check matters because PastePositions processes events in its loop, and a
// second command could otherwise start in the middle of it.
void TPageEditor::ClipboardAction(QObject* sender, uint16_t transMode) {
  Q_UNUSED(sender);
  if (BusyDepth() > 0 || Pasting) return;
  if (transMode == 0) CopyMarkedPositions();
  else if (transMode == 1) PastePositions();
  else if (transMode == 2) CopyPositions();
}

void TPageEditor::CopyMarkedPositions() {
  QStringList lines;
  TZRCustomPage* page = CurrentPage();
  if (page) {
    // Only the shown page's bands exist: marks on other pages are not copied.
    for (TZRCustomBand* band : page->Bands) {
      auto* pos = qobject_cast<TZRPosBand*>(band);
      if (!pos || !pos->Marked()) continue;
      lines << pos->GetClipboardLine();
      pos->hide();
      // The copy uses up the mark: copying again without new marks ends in the message below.
      pos->SetMarked(false);
      pos->ResetColors();
      pos->show();
    }
  }
  // Returning here leaves the clipboard's former content in place.
  if (lines.isEmpty()) {
    Messages::ShowInformation(PositionsClipboard::NothingMarkedMessage());
    return;
  }
  // The current source goes along with the lines, so that a paste can compare it with its own
  // project before it relies on record positions in them.
  PositionsClipboard::Put(QApplication::clipboard(), lines, TClipboardSource::Current(ProjectKey));
}

void TPageEditor::PastePositions() {
  using namespace PositionsClipboard;
  if (!AutoNumbering()) {
    Messages::ShowInformation(ManualNumberingMessage());
    return;
  }
  TZRCustomPage* page = CurrentPage();
  if (!page) return;
  if (auto* first = qobject_cast<TZRFirstPage*>(page)) first->StoreHead(FKT_Erf);
  const TTaken taken = Take(QApplication::clipboard());
  if (!taken.Found) {
    Messages::ShowInformation(NothingToPasteMessage());
    return;
  }
  FProgress->setValue(0);
  FProgress->setMaximum(int(taken.Lines.size()));
  FProgress->show();
  std::unique_ptr<TWaitForm> wait;
  if (taken.Lines.size() > kWaitAbove) {
    wait = std::make_unique<TWaitForm>(this);
    wait->setLabelText(WaitCaption());
    wait->ShowCommonAvi(4);
    wait->show();
  }
  // Must be reset on every way out. The loop therefore leaves by break; a return inside it would
  // block all later clipboard actions.
  Pasting = true;
  TVAccess lookup;  // the checks' own control on the positions file
  if (FormControll) FormControll->OpenTable(20, &lookup);
  const TClipboardSource here = TClipboardSource::Current(ProjectKey);
  int32_t remembered = 0;
  int notFound = 0;
  // The band may be gone with a rebuilt page by the end.
  QPointer<TZRPosBand> lastPasted;
  for (int i = 0; i < taken.Lines.size(); ++i) {
    QApplication::processEvents();
    if (!CurrentPage()) break;
    const QString& line = taken.Lines.at(i);
    // From the second line on, this closes the band pasted in the round before, which took the
    // focus. In the first round it is the band the user was in, and having none is no error then.
    if (TZRCustomBand* active = GetActiveBand(false)) {
      if (i == 1) remembered = active->RecordPosition();
      active->Deactivate(this);
    } else if (i != 0) {
      Messages::ShowError(CopyErrorMessage());
    }
    // The kind is the third character, the number is field 2. With a line "abP;17;0010" the kind
    // is P, field 1 is 17 and the number is 0010. A line of an unknown kind, or shorter than three
    // characters, adds no band but still counts in the progress.
    const QChar kind = line.size() > 2 ? line.at(2) : QChar();
    const QString number = ClipField(line, 2);
    if (kind == QLatin1Char('L')) {
      // A lot number may occur once in the project. A duplicate ends the whole paste, while the
      // lines before it stay pasted.
      if (PositionNumbering::ElementExists(lookup, ProjectKey, QLatin1Char('L'), QString(), QString(), number)) {
        Messages::MessageDlg(LotExistsMessage(number), TMsgDlgType::mtWarning, mbCancel);
        break;
      }
      auto* band = new TZRLosBand(page, PositionContr(), PageSizeController());
      band->ApplyZoom();
      band->SetRecord(POSLOS_Erf, 0, ProjectKey);
      page->AddBand(band);
      band->OnBandChanged = [this](QObject*, int) { Relayout(); };
      band->show();
      band->PasteClipboardLine(line);
      band->SetModified();
      band->setFocus();
    } else if (kind == QLatin1Char('P')) {
      const int32_t trusted = TrustedSource(line, taken.Source, here, lookup);
      // Counts only lines that named a source: field 1 of "17" with a result of 0 is counted, an
      // empty field or "0" is not.
      if (trusted == 0 && ClipField(line, 1).trimmed().toInt() != 0) ++notFound;
      auto* band = new TZRPosBand(page, PositionContr(), PageSizeController());
      band->SetBandHeight(23);
      band->SetTeilRecNr(PartNumber);
      band->ApplyZoom();
      band->LoadPosition(POS_Erf, 0, ProjectKey, FKT_Erf, PTX_ERF, POSTXTRTF, DTX_MPos, KRE_Erf,
                         TButtonShortLong->isChecked());
      page->AddBand(band);
      band->OnBandChanged = [this](QObject*, int) { Relayout(); };
      RouteCopyEvents(band);
      band->show();
      // A pasted position is no written-out or mobile-measured one, whatever its source was.
      band->SetResetMarks(true);
      // The line's own record position is replaced by the checked one, so a source that failed the
      // check goes in as 0.
      band->PasteClipboardLine(WithRecordPosition(line, trusted));
      band->SetModified();
      band->setFocus();
      lastPasted = band;
    } else if (kind == QLatin1Char('T')) {
      bool mark = false;
      if (PositionNumbering::ElementExists(lookup, ProjectKey, QLatin1Char('T'), QStringLiteral("  "), QString(), number)) {
        // Unlike a lot, a title may be doubled if the user agrees; the band is then told so
        // through mark. Any other answer ends the paste.
        if (Messages::MessageDlg(TitleExistsQuestion(number), TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) break;
        mark = true;
      }
      auto* band = new TZRTitelBand(page, PositionContr(), PageSizeController());
      band->ApplyZoom();
      band->SetRecord(POSTITEL, 0, ProjectKey);
      page->AddBand(band);
      band->OnBandChanged = [this](QObject*, int) { Relayout(); };
      RouteCopyEvents(band);
      band->show();
      band->PasteClipboardLine(line, mark);
      band->SetModified();
      band->setFocus();
    }
    FProgress->setValue(i + 1);
    if (i == 15) page->update();
  }
  // The last pasted band has no following round to close it, so it is closed here, while Pasting
  // still holds other clipboard commands off.
  if (TZRCustomBand* active = GetActiveBand(false)) active->Deactivate(this);
  else remembered = 0;
  Pasting = false;
  wait.reset();
  Relayout();
  if (PageOK()) MakePage(WantedPage, false);
  // Works by record position and not by band pointer, because MakePage may have replaced the
  // bands.
  if (remembered) SetActiveBandOfs(remembered);
  FProgress->hide();
  if (lastPasted) lastPasted->SetResetMarks(false);
  if (notFound > 0) Messages::ShowInformation(SourceNotFoundMessage(notFound));
}

void TPageEditor::CopyPositions() {
  QApplication::processEvents();
  if (!FormControll || FormControll->CopyList.isEmpty()) return;
  // The list is taken over and emptied before the work starts: the progress callback processes
  // events, and a copy command arriving then finds nothing to do.
  const QStringList list = FormControll->CopyList;
  FormControll->CopyList.clear();
  // These controls stay locked while events are processed during the copy. A new early exit below
  // this point would have to undo the locks and the wait cursor.
  TButtonBeenden->setEnabled(false);
  TButtonSpeichern->setEnabled(false);
  TButtonDrucken->setEnabled(false);
  FBandDock->setEnabled(false);
  EnableLeftToolbar(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);

  int32_t insertAfter = 0;
  if (TZRCustomBand* active = GetActiveBand(false)) {
    active->Deactivate(this);
    // Read after Deactivate, so it is the position the band has once closed. 0 stands for no
    // active band, and none is activated at the end.
    insertAfter = active->RecordPosition();
  }
  std::unique_ptr<TWaitForm> wait;
  if (list.size() > TElementCopier::kWaitAbove) {
    wait = std::make_unique<TWaitForm>(this);
    wait->setLabelText(PositionsClipboard::WaitCaption());
    wait->ShowCommonAvi(4);
    wait->show();
  }
  FProgress->setValue(0);
  FProgress->setMaximum(int(list.size()));
  FProgress->show();

  // The copier's own controls: the editor's keep their buffers and positions.
  TVAccess chain, lookup, head, material, service;
  FormControll->OpenTable(6, &material);
  FormControll->OpenTable(9, &service);
  FormControll->OpenTable(20, &chain);
  // The same table is opened a second time, so that lookups do not move the position held in
  // chain.
  FormControll->OpenTable(20, &lookup);
  FormControll->OpenTable(17, &head);
  // Declared after the controls it points to, and so destroyed before them; the copier below in
  // turn goes before both.
  TZRPositionContr contr;
  contr.SetPositionBase(&chain);
  // Only the position base is the copier's own; the long text, RTF, parts and measurement bases
  // are shared with the editor's controller.
  contr.SetLangtextBase(PositionContr()->LangtextBase());
  contr.SetRTFBase(PositionContr()->RTFBase());
  contr.SetPartsBase(PositionContr()->PartsBase());
  contr.SetMassenBase(PositionContr()->MassenBase());
  contr.SetMessageHandler([](const QString& text, bool error) {
    if (error) Messages::ShowError(text);
    else Messages::ShowInformation(text);
  });
  TElementCopier copier(chain, lookup, head, contr);
  // A catalogue table that did not open is passed as nullptr, not as a closed control.
  copier.SetCatalogue(material.IsOpen() ? &material : nullptr, service.IsOpen() ? &service : nullptr);
  copier.SetShow([](const QString& text) { Messages::ShowWarning(text); });
  // Anything but OK counts as a refusal, including closing the dialog.
  copier.SetAsk([](const QString& text) {
    return Messages::MessageDlg(text, TMsgDlgType::mtConfirmation, mbOKCancel) == mrOk;
  });
  copier.SetProgress([this](int done, int) {
    FProgress->setValue(done);
    QApplication::processEvents();
  });
  TCopyPlace place;
  place.Project = ProjectKey;
  place.InsertAfter = insertAfter;
  place.AutoNumbering = AutoNumbering();
  place.Step = TOpenDocument::PosAbStand();
  place.Level = TOpenDocument::CurrentAufEbene();
  TCopyOptions options;
  options.WithMeasurement = BTRVI::MitAufmass;
  options.TargetWage = BTRVI::MitStundenlohn;
  options.FactorMode = BTRVI::KopiePosFakt;
  options.NewFixedPrice = BTRVI::NewFestpreis;
  options.SourceProject = BTRVI::LetzteKopieKommNr.trimmed();
  copier.Run(list, place, options);

  wait.reset();
  // Override cursors are stacked, so this must match the one set above exactly once.
  QApplication::restoreOverrideCursor();
  Relayout();
  if (PageOK()) MakePage(WantedPage, false);
  TButtonBeenden->setEnabled(true);
  TButtonSpeichern->setEnabled(true);
  // Printing comes back only if a print command is registered, whereas the other buttons are
  // enabled in any case.
  TButtonDrucken->setEnabled(bool(Slots().Drucken));
  FBandDock->setEnabled(true);
  EnableLeftToolbar(true);
  if (insertAfter) SetActiveBandOfs(insertAfter);
  FProgress->hide();
}
