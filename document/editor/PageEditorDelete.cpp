// The page editor's delete command: the active lot, title (with or without its positions) or
// element leaves the chain. A delete writes several records; they are one engine transaction
// (the chain operations join it), so a failed write leaves the document as it was.
#include <QApplication>
#include <QToolButton>

#include <unordered_set>

#include "BTRVIParams.h"
#include "btrapi.h"
#include "EditorLogic.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "PosBandForm.h"
#include "PageEdit.h"
#include "TVAccess.h"
#include "Waiting.h"
#include "ZRFrameBands.h"
#include "ZRLabel.h"
#include "ZRLosBand.h"
#include "ZRPages.h"
#include "ZRPictureBand.h"
#include "ZRPosBand.h"
#include "ZRPositionContr.h"
#include "ZRTextBands.h"
#include "ZRTitelBand.h"
#include "ZRZwischenSumBand.h"

namespace {

QString DelField(const TVAccess* t, const char* name) { return t->FieldValue(QLatin1String(name)).trimmed(); }

int DelReadAt(TVAccess* t, int32_t position) {
  if (position <= 0) return B_INVALID_POSITIONING;
  t->SetPosition(position);
  return t->GetDirect();
}

// Runs the writes of one delete as a transaction; a failure aborts it and is shown.
int DelInTransaction(const std::function<int()>& work) {
  int status = TLongTextStore::BeginTransaction();
  if (status == 0) {
    status = work();
    if (status == 0)
      status = TLongTextStore::EndTransaction();
    else
      TLongTextStore::AbortTransaction();
  }
  if (status != 0)
    Messages::ShowError(QStringLiteral("Das Element konnte nicht gelöscht werden.\r\n\r\nStatus: ") +
                        QString::number(status));
  return status;
}

}  // namespace

// What the steps of one delete share: the band and the head's first element before it.
struct TPageEditor::TDeleteRun {
  QPointer<TZRCustomBand> Band;
  int32_t ErstePos = 0;
};

void TPageEditor::TButtonDelOKClick() {
  if (FBusy > 0 || !FPage || !TButtonDel->isEnabled()) return;
  TButtonDel->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool autoBefore = !TButtonRenumber->isChecked();
  TDeleteRun d;
  d.Band = GetActiveBand(false);
  if (d.Band && !d.Band->Left()) d.Band->Deactivate(d.Band);
  if (d.Band && d.Band->RecordPosition() != 0) {
    d.ErstePos = HeadErstePos();
    if (auto* lot = qobject_cast<TZRLosBand*>(d.Band.data()))
      DeleteLot(lot, d);
    else if (auto* title = qobject_cast<TZRTitelBand*>(d.Band.data()))
      DeleteTitle(title, d);
    else
      DeleteElement(d);
  }
  FinishDelete(autoBefore);
}

// The end of every delete: the button and the numbering mode are the user's again.
void TPageEditor::FinishDelete(bool autoBefore) {
  if (WindowClosing) {
    QApplication::restoreOverrideCursor();
    return;
  }
  TButtonDel->setEnabled(true);
  RelayoutPending = true;
  // The numbering mode is the button's again: a "No" applies to this delete only.
  if (FPageSize) FPageSize->AutoNumbering = autoBefore;
  if (DocType == dtAbschlagsrechnung) {
    if (Slots().ZoomWorkSize) Slots().ZoomWorkSize(*this);
    if (Slots().Rechnungstext) Slots().Rechnungstext(*this);
  }
  QApplication::restoreOverrideCursor();
  if (FPage && FPage->PageNumber == LastPage()) Relayout();
}

// The head's first element moves with a delete of the first record: the head is written with
// the chain.
int TPageEditor::WriteHeadAfterDelete(const TDeleteRun& d) {
  if (HeadErstePos() == d.ErstePos) return 0;
  return FKT_Erf->Update();
}

// The deleted band leaves the page; the focus goes to the band with its number, else the one
// before, else the one after.
void TPageEditor::DropDeletedBand(TDeleteRun& d) {
  const int number = d.Band->BandNumber();
  d.Band->RemoveFromPage();
  delete d.Band.data();
  TZRCustomBand* next = nullptr;
  for (int n : {number, number - 1, number + 1}) {
    next = GetBand(n);
    if (next && !qobject_cast<TZRPosHeadBand*>(next)) break;
    next = nullptr;
  }
  FPage->NumberBands();
  FPage->Realign();
  if (next)
    next->setFocus();
  else
    FPage->setFocus();
}

// A lot goes only when no title or position belongs to it any more.
void TPageEditor::DeleteLot(TZRLosBand* lot, TDeleteRun& d) {
  TVAccess& t = *POSLOS_Erf;
  if (DelReadAt(&t, lot->RecordPosition()) != 0) return;
  const QString lotNr = DelField(&t, "LOSNR");
  const int32_t next = DelField(&t, "NAECHST").toInt();
  bool empty = next == 0;
  if (!empty) {
    if (DelReadAt(POS_Erf, next) != 0) {
      POS_Erf->ClearBuffer();
      empty = true;
    } else {
      empty = DelField(POS_Erf, "LOSNR") != lotNr;
    }
  }
  if (!empty) {
    Messages::ShowInformation(QStringLiteral(
        "Los kann nur gelöscht werden, wenn keine weiteren\rTitel oder Positionen diesem Los zugeordnet sind!"));
    lot->setFocus();
    return;
  }
  if (DelInTransaction([&] {
        const int s = lot->DeleteRecord(POSLOS_Erf);
        return s != 0 ? s : WriteHeadAfterDelete(d);
      }) == 0)
    DropDeletedBand(d);
}

// A title with its positions (asked twice) or without them (they join the title before).
void TPageEditor::DeleteTitle(TZRTitelBand* title, TDeleteRun& d) {
  int answer = Messages::MessageDlg(QStringLiteral("Titel mit dazu gehörigen Positionen löschen?"),
                                    TMsgDlgType::mtWarning, mbYes | mbNo | mbAbort);
  if (answer == mrAbort || answer == mrCancel) return;
  if (answer == mrYes) {
    answer = Messages::MessageDlg(
        QStringLiteral("Sicherheitsabfrage!\rTitel mit allen dazu gehörigen Positionen löschen?"),
        TMsgDlgType::mtWarning, mbYes | mbNo | mbAbort);
    if (answer == mrAbort || answer == mrCancel) return;
  }
  TWaitForm wait(this);
  wait.setLabelText(QStringLiteral("Lose, Titel u. Positionen bearbeiten"));
  wait.ShowCommonAvi(8);
  wait.show();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  TVAccess& t = *POSTITEL;
  if (DelReadAt(&t, title->RecordPosition()) != 0) return;
  const int32_t titleNext = DelField(&t, "NAECHST").toInt();
  const int32_t titleVor = DelField(&t, "VOR").toInt();
  int status = 0;
  if (answer == mrYes) {
    status = DelInTransaction([&] { return DeleteTitleAndPositions(title, titleNext, d); });
  } else {
    const TKeptPositionsTitle kept = KeptPositionsTitle(titleVor, titleNext);
    if (kept.Collision) {
      wait.close();
      Messages::ShowInformation(QStringLiteral(
          "Titellöschung nicht möglich! Doppelte Positionsnummern!\rÄndern Sie zuvor die nachfolgenden "
          "Positionsnummern!"));
      title->setFocus();
      return;
    }
    status = DelInTransaction([&] { return DeleteTitleKeepPositions(title, titleNext, kept.NewTitle, d); });
  }
  if (status == 0) {
    d.Band->RemoveFromPage();
    delete d.Band.data();
  }
  Relayout();
  if (PageOK()) MakePage(WantedPage, false);
  if (FPage) FPage->setFocus();
  wait.close();
}

// The title's positions, texts and pictures go first; the title is then linked to the element
// that ended the walk, so that its own delete relinks the chain.
int TPageEditor::DeleteTitleAndPositions(TZRTitelBand* title, int32_t titleNext, const TDeleteRun& d) {
  TVAccess& t = *POSTITEL;
  TVAccess& p = *POS_Erf;
  const int32_t titlePos = title->RecordPosition();
  int32_t at = titleNext;
  std::unordered_set<int32_t> met;
  while (at != 0 && !met.count(at) && DelReadAt(&p, at) == 0) {
    const QString kz = DelField(&p, "KZ");
    if (kz != QLatin1String("B") && kz != QLatin1String("P") && kz != QLatin1String("X")) break;
    met.insert(at);
    const int32_t after = DelField(&p, "NAECHST").toInt();
    if (kz == QLatin1String("P") && FPositionContr) {
      if (int s = FPositionContr->DeleteSubRecords(p); s != 0) return s;
      if (int s = DelReadAt(&p, at); s != 0) return s;
    }
    if (int s = p.Delete(); s != 0) return s;
    at = after;
  }
  const int32_t end = met.count(at) ? 0 : at;
  if (int s = DelReadAt(&t, titlePos); s != 0) return s;
  t.SetFieldValue(QStringLiteral("NAECHST"), QString::number(end));
  if (int s = t.Update(); s != 0) return s;
  if (end != 0) {
    if (int s = DelReadAt(&p, end); s != 0) return s;
    p.SetFieldValue(QStringLiteral("VOR"), QString::number(titlePos));
    if (int s = p.Update(); s != 0) return s;
  }
  if (int s = title->DeleteRecord(POSTITEL); s != 0) return s;
  return WriteHeadAfterDelete(d);
}

// Keeping the positions: they take the previous title's number, which must not collide with a
// position of that title.
TPageEditor::TKeptPositionsTitle TPageEditor::KeptPositionsTitle(int32_t titleVor, int32_t titleNext) {
  TVAccess& p = *POS_Erf;
  QString prevTitle, nextTitle;
  bool prevIsLot = false;
  if (DelReadAt(&p, titleVor) == 0) {
    prevIsLot = DelField(&p, "KZ") == QLatin1String("L");
    prevTitle = prevIsLot ? QString() : DelField(&p, "TITELNR");
  }
  if (DelReadAt(&p, titleNext) == 0) nextTitle = DelField(&p, "TITELNR");
  TKeptPositionsTitle kept;
  TVAccess& probe = *TMP_ERF;
  const bool probeOpen = FormControll && FormControll->OpenTable(20, &probe);
  std::unordered_set<int32_t> met;
  for (int32_t at = titleVor; probeOpen && at != 0 && !met.count(at) && !kept.Collision;) {
    met.insert(at);
    if (DelReadAt(&p, at) != 0 || DelField(&p, "KZ") != QLatin1String("P")) break;
    probe.ClearBuffer();
    probe.SetIndexNumber(0);
    const QString project = DelField(&p, "KOMMNR"), lot = DelField(&p, "LOSNR"), nr = DelField(&p, "POSNR");
    SetChainKey(probe, project, lot, nextTitle, nr);
    probe.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    kept.Collision = probe.GetGreaterOrEqual() == 0 && DelField(&probe, "KOMMNR") == project &&
                     DelField(&probe, "KZ") == QLatin1String("P") && DelField(&probe, "LOSNR") == lot &&
                     DelField(&probe, "TITELNR") == nextTitle && DelField(&probe, "POSNR") == nr;
    at = DelField(&p, "VOR").toInt();
  }
  if (probeOpen) probe.Close();
  kept.NewTitle = prevIsLot ? QString(10, QLatin1Char(' ')) : TForm_Controll::JustifyKey(prevTitle, 10);
  return kept;
}

// The title goes; its positions and texts take the new title number.
int TPageEditor::DeleteTitleKeepPositions(TZRTitelBand* title, int32_t titleNext, const QString& newTitle,
                                          const TDeleteRun& d) {
  TVAccess& p = *POS_Erf;
  if (int s = title->DeleteRecord(POSTITEL); s != 0) return s;
  std::unordered_set<int32_t> seen;
  for (int32_t at = titleNext; at != 0 && !seen.count(at);) {
    seen.insert(at);
    if (DelReadAt(&p, at) != 0) break;
    const QString kz = DelField(&p, "KZ");
    if (kz != QLatin1String("P") && kz != QLatin1String("X")) break;
    if (p.FieldValue(QStringLiteral("TITELNR")) == newTitle) break;
    const QString oldTitle = DelField(&p, "TITELNR");
    const QString posNr = DelField(&p, "POSNR");
    const QString lot = DelField(&p, "LOSNR");
    const int32_t after = DelField(&p, "NAECHST").toInt();
    p.SetFieldValue(QStringLiteral("TITELNR"), newTitle);
    if (int s = p.Update(); s != 0) return s;
    if (kz == QLatin1String("P") && FPositionContr)
      if (int s = FPositionContr->ChangePosNr(p, -1, posNr, oldTitle, lot); s != 0) return s;
    at = after;
  }
  return WriteHeadAfterDelete(d);
}

// Any other element: the closing text of a part invoice goes last; the following positions are
// renumbered as the case and the user decide.
void TPageEditor::DeleteElement(TDeleteRun& d) {
  TVAccess& p = *POS_Erf;
  if (DelReadAt(&p, d.Band->RecordPosition()) != 0) return;
  const QString lotNr = p.FieldValue(QStringLiteral("LOSNR"));
  const QString titleNr = p.FieldValue(QStringLiteral("TITELNR"));
  TDeleteCase c;
  c.Kind = DelField(&p, "KZ").isEmpty() ? QChar() : DelField(&p, "KZ").at(0);
  c.Kennung = DelField(&p, "KENNUNG").isEmpty() ? QChar() : DelField(&p, "KENNUNG").at(0);
  const int32_t next = DelField(&p, "NAECHST").toInt();
  c.HasSuccessor = next != 0;
  if (DocType == dtAbschlagsrechnung && c.Kind == QLatin1Char('R') && DelField(&p, "TITELNR") == QLatin1String("00000") &&
      next != 0) {
    Messages::ShowError(QStringLiteral("Löschen Sie zunächst den Abschlußtext."));
    return;
  }
  if (c.HasSuccessor && DelReadAt(&p, next) == 0) {
    c.SuccessorRead = true;
    const QString kz = DelField(&p, "KZ");
    c.SuccessorKind = kz.isEmpty() ? QChar() : kz.at(0);
    c.SameLotAndTitle = p.FieldValue(QStringLiteral("LOSNR")) == lotNr && p.FieldValue(QStringLiteral("TITELNR")) == titleNr;
  }
  c.AutoNumbering = PosBandForm::AutoNumbering(FPageSize);
  c.AutoUmnum = BTRVI::AutoUmnum;
  bool renumber = false;
  switch (DeleteAsksRenumber(c)) {
    case TDeleteRenumber::Keep: renumber = false; break;
    case TDeleteRenumber::Silent: renumber = true; break;
    case TDeleteRenumber::Ask: {
      const int answer = Messages::MessageDlgHelp(
          QStringLiteral("Nachfolgende Positionen umnummerieren?\r\n\r\nHinweis: Diese Abfrage können Sie in den "
                         "Betriebsdaten\r\nunter dem Reiter \"System->System\" deaktivieren."),
          TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel | mbHelp, 6);
      if (answer != mrYes && answer != mrNo) {
        d.Band->setFocus();
        return;
      }
      renumber = answer == mrYes;
      if (FPageSize) FPageSize->AutoNumbering = renumber;
      break;
    }
  }
  if (DelInTransaction([&] { return DeleteElementRecords(d, renumber); }) == 0) DropDeletedBand(d);
}

// The element's record (with a position's or text's own sub-records) by its band's kind.
int TPageEditor::DeleteElementRecords(TDeleteRun& d, bool renumber) {
  TZRCustomBand* band = d.Band.data();
  if (auto* pos = qobject_cast<TZRPosBand*>(band)) {
    if (int s = DelReadAt(POS_Erf, pos->RecordPosition()); s != 0) return s;
    if (FPositionContr)
      if (int s = FPositionContr->DeleteSubRecords(*POS_Erf); s != 0) return s;
    pos->Renumbering = renumber;
    if (int s = pos->DeleteRecord(POS_Erf); s != 0) return s;
  } else if (qobject_cast<TZRTextBand*>(band) || qobject_cast<TZRFreeTextBand*>(band)) {
    if (int s = DelReadAt(POSTXT_Erf, band->RecordPosition()); s != 0) return s;
    if (FPositionContr)
      if (int s = FPositionContr->DeleteSubRecords(*POSTXT_Erf); s != 0) return s;
    band->Renumbering = renumber;
    if (int s = band->DeleteRecord(POSTXT_Erf); s != 0) return s;
  } else if (qobject_cast<TZRPictureBand*>(band)) {
    band->Renumbering = renumber;
    if (int s = band->DeleteRecord(POSTXT_Erf); s != 0) return s;
  } else if (qobject_cast<TZRZwischenSumBand*>(band)) {
    band->Renumbering = false;
    if (int s = band->DeleteRecord(POS_Erf); s != 0) return s;
  } else {
    return 0;
  }
  return WriteHeadAfterDelete(d);
}
