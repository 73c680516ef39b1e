/*
 * Carries a service record through browsing, creating, editing, copying and deleting without
 * drawing anything. A main view of file 9 holds the current record, and a second view of that file
 * looks up numbers and carries the source of a copy, so that typed data stay in place. Navigation,
 * insert and update pass through DoBtrOp, which puts locking, text, bill of materials and unit
 * price around the engine call. Results leave as signals and hooks, and OpenFiles has to run first
 * because the views are null until then.
 */
#include "LeistungLogic.h"

#include "BTRVIParams.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "SearchWindows.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "btrapi.h"

namespace {

const QString kLKonto = QStringLiteral("L_Konto");
const QString kKey = QStringLiteral("Key");

bool IsNavigation(int op) {
  return op == B_GET_NEXT || op == B_GET_PREVIOUS || op == B_GET_FIRST || op == B_GET_LAST;
}

}  // namespace

TLeiLogic::TLeiLogic(QObject* parent) : QObject(parent) {}

// The body runs before the members are destroyed, so the view is still there to release the lock.
TLeiLogic::~TLeiLogic() {
  if (FLockHeld && FLei && FLei->IsOpen()) FLei->Unlock(0);
}

// Returns null instead of an unopened view, so callers test just the pointer. The openers that
// work on first need try again at their next call, as their pointer stays null.
std::unique_ptr<TVAccess> TLeiLogic::Open(int file, const char* name) {
  auto a = std::make_unique<TVAccess>();
  a->setObjectName(QString::fromLatin1(name));
  if (!FFc || !FFc->OpenTable(file, a.get()) || !a->IsOpen()) return nullptr;
  return a;
}

bool TLeiLogic::OpenFiles(TForm_Controll* fc) {
  FFc = fc;
  // Btrieve takes 200 added to a read as a single-record lock without waiting: a record held
  // elsewhere answers at once with a status.
  FLockBias = BTRVI::MultiUser ? 200 : 0;
  FLei = Open(9, "LEI_Stamm");
  FLeiTmp = Open(9, "LEI_Tmp");
  FLeiList = Open(9, "Lei_List_Stamm");
  FLtx = Open(10, "LTX_Stamm");
  FLxn = Open(11, "LTXN_Stamm");
  FDtx = Open(16, "DTX_Stamm");
  FGrp = Open(56, "LEI_GRP");
  if (GetFir_Para) FBom.LoadCompanyParameters(*GetFir_Para);
  // Success depends on the three views of file 9. The text and group views may be null, and
  // ConfirmDelete tests for that.
  return FLei && FLeiTmp && FLeiList;
}

TVAccess* TLeiLogic::Lma() {
  if (!FLma) FLma = Open(12, "LMA_Stamm");
  return FLma.get();
}

bool TLeiLogic::EnsureCopyTexts() {
  if (!FCLtx) FCLtx = Open(10, "C_LTX_Stamm");
  if (!FCLxn) FCLxn = Open(11, "C_LTXN_Stamm");
  return FCLtx && FCLxn;
}

bool TLeiLogic::EnsureSearchTree() {
  if (!FSubK) FSubK = Open(32, "SUB_K_Lei");
  if (!FSubN) FSubN = Open(33, "SUB_N_Lei");
  return FSubK && FSubN;
}

// Kind S gets a view of file 9 of its own, so looking up a sub-service does not move the current
// record. An unknown kind gives null.
TVAccess* TLeiLogic::SourceTable(QChar kind) {
  switch (kind.unicode()) {
    case 'M': if (!FMatSt) FMatSt = Open(6, "MAT_ST"); return FMatSt.get();
    case 'S': if (!FLeiSt) FLeiSt = Open(9, "LEI_ST"); return FLeiSt.get();
    case 'G': if (!FGerSt) FGerSt = Open(13, "GER_ST"); return FGerSt.get();
    case 'F': if (!FFrmSt) FFrmSt = Open(15, "FRM_ST"); return FFrmSt.get();
    case 'L': if (!FLhaSt) FLhaSt = Open(14, "LHA_ST"); return FLhaSt.get();
    default: return nullptr;
  }
}

// Trimming makes a blank-padded field count as empty, which the isEmpty tests on number and search
// term rely on.
QString TLeiLogic::Field(const QString& name) const { return FLei ? FLei->FieldValue(name).trimmed() : QString(); }

// Text that does not parse as a number counts as 0.
double TLeiLogic::Number(const QString& name) const {
  double v = 0;
  return FLei && TVAFieldCodec::ParseNumber(FLei->FieldValue(name), v) ? v : 0;
}

void TLeiLogic::SetField(const QString& name, const QString& text) {
  if (FLei) FLei->SetFieldValue(name, text);
}

void TLeiLogic::SetNumber(const QString& name, double value) {
  SetField(name, TVAFieldCodec::FormatNumber(value, 12));
}

QString TLeiLogic::LockedCaption() {
  return TForm_Controll::RightJustify(QStringLiteral("Leistung wird schon bearbeitet!"), 100);
}

int TLeiLogic::Report(int status, const QString& text) {
  Messages::ShowError(text + QString::number(status));
  return status;
}

// The window applies the layout inside this call and reads the mode while doing so, so FMode has
// to be set before.
void TLeiLogic::SetToolbarLayout(int layout) {
  if (layout != 99) FLayout = layout;
  emit LayoutChanged(FLayout);
}

// The lock belongs to the record being left, so a move drops it first and takes a new one
// afterwards. Insert and update reload neither text nor lines, which are still to be written by
// Save.
int TLeiLogic::DoBtrOp(int op) {
  if (!FLei) return FLastStatus = B_FILE_NOT_OPEN;
  const bool navigation = IsNavigation(op);
  if (navigation) UnlockRecord();
  FLastStatus = FLei->BtrOperation(op);
  if (op == B_UPDATE && FLastStatus == 0) UnlockRecord();
  // Returns before RecalcEP and RecordChanged, so the typed record stays as it is for another
  // number.
  if (op == B_INSERT && FLastStatus == B_DUPLICATE_KEY_VALUE) {
    Messages::ShowWarning(QStringLiteral("Nummer schon vergeben!?\rspeichern nicht möglich!\rAndere Nummer vergeben"));
    FNumberTaken = true;
    emit FocusNumber();
    return FLastStatus;
  }
  if (navigation) {
    // The caller gets the status of the move; a foreign lock shows through FReadOnly and the
    // signals.
    const int status = FLastStatus;
    LockRecord();
    FLastStatus = status;
  }
  if (op != B_INSERT && op != B_UPDATE && (FLastStatus == 0 || FLastStatus == B_RECORD_IN_USE)) {
    if (OnLoadText) OnLoadText();
    ReadParts();
  }
  RecalcEP();
  emit RecordChanged();
  return FLastStatus;
}

// The -1 is no engine status: nothing was read, because a move would overwrite the buffer being
// typed into.
int TLeiLogic::Navigate(int op) {
  if (FMode == lmNew || FMode == lmEdit) return -1;
  return DoBtrOp(op);
}

// Reads the current record again by its number, so it must run before anything is typed. False
// means only that no other workstation holds the record; whether this one holds a lock is in
// FLockHeld.
bool TLeiLogic::LockRecord() {
  if (!BTRVI::MultiUser || !FLei || Field(kLKonto).isEmpty()) return false;
  const int key = FLei->IndexNumber();
  FLei->SetIndexNumber(0);
  const int status = FLei->GetEqual(FLockBias);
  FLei->SetIndexNumber(key);
  if (status == B_RECORD_IN_USE) {
    FLockHeld = false;
    emit CaptionChanged(LockedCaption(), true);
    if (!FReadOnly) {
      FReadOnly = true;
      emit LockedDisplayChanged(true);
    }
    SetToolbarLayout(1);
    return true;
  }
  emit CaptionChanged(QStringLiteral("Leistungen"), false);
  FLockHeld = status == 0;
  // The locking read fills the buffer from the file again, where EP may be older than the
  // cost values beside it; the unit price shown is always their sum.
  if (status == 0) RecalcEP();
  if (FReadOnly) {
    FReadOnly = false;
    emit LockedDisplayChanged(false);
  }
  return false;
}

// Does nothing without a lock of its own. A read-only state caused by a foreign lock therefore
// lasts until a later LockRecord is not refused.
void TLeiLogic::UnlockRecord() {
  if (!FLockHeld || !FLei) return;
  FLei->Unlock(0);
  FLockHeld = false;
  if (FReadOnly) {
    FReadOnly = false;
    emit LockedDisplayChanged(false);
  }
}

// The result tells that the question was asked, not that the data were stored.
bool TLeiLogic::ConfirmPendingEdit() {
  if (!FLockHeld) return false;
  if (Messages::MessageDlg(QStringLiteral("Leistung wird noch bearbeitet!\rDaten speichern?!"), TMsgDlgType::mtWarning,
                           mbYesNo) == mrYes)
    Save();
  else
    UnlockRecord();
  return true;
}

void TLeiLogic::ClearRecord() {
  if (FLei) FLei->ClearBuffer();
  FBom.Clear();
  FHasWage = false;
  if (OnLoadText && !FTextCopied) OnLoadText();
  emit PartsChanged();
  emit RecordChanged();
}

// MwSt is set after ClearRecord, which would wipe it. Copying stays off until NumberLeft has found
// the number free.
void TLeiLogic::StartNew() {
  UnlockRecord();
  Lma();
  FMode = lmNew;
  FTextCopied = false;
  ClearRecord();
  SetToolbarLayout(2);
  SetField(QStringLiteral("MwSt"), QStringLiteral("1"));
  FNumberTaken = false;
  FCopyEnabled = false;
  FToolbarEnabled = true;
  emit RecordChanged();
  emit FocusNumber();
}

bool TLeiLogic::NumberLeft(const QString& typed) {
  if (FMode != lmNew || !FLeiTmp) return true;
  FToolbarEnabled = true;
  // Typed text of "  4711 " becomes "4711"; at most 15 characters are kept.
  const QString number = typed.trimmed().left(15);
  SetField(kLKonto, number);
  if (number.isEmpty()) {
    emit LayoutChanged(FLayout);
    return true;
  }
  // The lookup uses the second view, because a hit would replace the fields already typed in the
  // main buffer.
  FLeiTmp->ClearBuffer();
  FLeiTmp->SetIndexNumber(0);
  FLeiTmp->SetFieldValue(kLKonto, number);
  // Any status but 0 counts as free. A number stored by someone else in the meantime is still
  // caught by the insert in Save.
  if (FLeiTmp->GetEqual() != 0) {
    FCopyEnabled = true;
    emit LayoutChanged(FLayout);
    return true;
  }
  FCopyEnabled = false;
  const int answer = Messages::MessageDlg(
      QStringLiteral("Es ist ein Fehler aufgetreten.\r\nDie Leistungsnummer ist bereits vergeben.\r\nBitte ändern Sie "
                     "diese, um weiterarbeiten zu können.\r\n\r\nWählen Sie \"Abbrechen\", um zum Ausgangsmenü "
                     "zurückzukehren."),
      TMsgDlgType::mtError, mbOKCancel);
  if (answer == mrCancel) {
    UnlockRecord();
    SetField(kLKonto, QString());
    FTextCopied = false;
    FBom.Clear();
    FMode = lmBrowse;
    SetToolbarLayout(1);
    emit RecordChanged();
    return false;
  }
  // The toolbar stays off until the field is left again, when the start of this method switches
  // the flag back on.
  FToolbarEnabled = false;
  emit LayoutChanged(FLayout);
  emit FocusNumber();
  return false;
}

// The lock comes before the mode change: if it is refused, the lines are still shown but the mode
// stays as it was.
bool TLeiLogic::StartEdit() {
  if (Field(kLKonto).isEmpty()) return false;
  if (LockRecord()) {
    ReadParts();
    SetToolbarLayout(1);
    return false;
  }
  ReadParts();
  FMode = lmEdit;
  SetToolbarLayout(2);
  emit RecordChanged();
  emit EditStarted();
  return true;
}

bool TLeiLogic::Save() {
  if (FMode == lmNew && Field(kKey).isEmpty()) {
    Messages::ShowInformation(QStringLiteral("Suchbegriff bitte eintragen!"));
    emit FocusSearchTerm();
    return false;
  }
  if (Field(kLKonto).isEmpty() || Field(kKey).isEmpty()) {
    Messages::MessageDlg(QStringLiteral("Tragen Sie Konto und Suchbegriff ein!"), TMsgDlgType::mtError, mbOK);
    FMode = lmNew;
    SetToolbarLayout(2);
    emit FocusNumber();
    return false;
  }
  if (FMode != lmNew && FMode != lmEdit) return false;
  FLei->SetIndexNumber(0);
  const bool inserting = FMode == lmNew;
  const int status = DoBtrOp(inserting ? B_INSERT : B_UPDATE);
  if (status != 0) {
    // The duplicate number has its own message; the window stays as it was.
    if (status != B_DUPLICATE_KEY_VALUE)
      Report(status, QStringLiteral("Die Leistung konnte nicht gespeichert werden.\r\nStatus: "));
    return false;
  }
  // Unchanged lines cost no write, and a list that was not held in full must not replace the
  // stored one.
  if (FBom.Changed() && !FReadOnly && !FBom.ReadOnly()) {
    if (!FBom.Write_Parts(Lma(), FLei.get())) {
      Messages::ShowError(FBom.LastError());
      // The record is stored: a further save updates it and tries the lines again.
      FMode = lmEdit;
      if (inserting) LockRecord();
      SetToolbarLayout(2);
      return false;
    }
    FBom.SetChanged(false);
  }
  // The copied text waits for the record, since it is filed under the number that has just been
  // accepted.
  if (FTextCopied && OnSaveCopiedText) {
    if (OnSaveCopiedText(Field(kLKonto)) == 0) FTextCopied = false;
  }
  FTextCopied = false;
  if (FMode == lmNew && FNumberTaken) {
    FNumberTaken = false;
    return true;
  }
  FMode = lmBrowse;
  FBom.SetChanged(false);
  SetToolbarLayout(1);
  emit RecordChanged();
  return true;
}

// The number is kept aside because ClearBuffer wipes it. A new record has nothing stored to return
// to and is emptied.
void TLeiLogic::ReadRecordAgain() {
  const QString number = Field(kLKonto);
  if (FMode == lmNew || number.isEmpty()) {
    ClearRecord();
    return;
  }
  FLei->SetIndexNumber(0);
  FLei->ClearBuffer();
  SetField(kLKonto, number);
  if (FLei->GetEqual() == 0) {
    if (OnLoadText) OnLoadText();
    ReadParts();
  } else {
    ClearRecord();
  }
}

void TLeiLogic::Discard() {
  UnlockRecord();
  // Lines that came with a copied text are dropped without a question.
  if (FTextCopied) FBom.SetChanged(false);
  bool saved = false;
  if (FBom.Changed()) {
    // Asked before a new number goes, so that "Yes" can still save under it.
    if (Messages::MessageDlg(QStringLiteral("Die Stückliste wurde bearbeitet!\r\rDaten speichern???"),
                             TMsgDlgType::mtWarning, mbYesNo) == mrYes)
      saved = Save();
    if (!saved) {
      // The record and its lines as they are stored, not as they were typed.
      FTextCopied = false;
      ReadRecordAgain();
    }
  } else if (FMode == lmNew) {
    SetField(kLKonto, QString());
    if (FTextCopied) {
      // Cleared before the hook runs, as the window skips loading while a copied text is pending.
      FTextCopied = false;
      if (OnLoadText) OnLoadText();
    }
  }
  FBom.SetChanged(false);
  FTextCopied = false;
  if (!saved) {
    FMode = lmBrowse;
    SetToolbarLayout(1);
  }
  RecalcEP();
  emit RecordChanged();
}

void TLeiLogic::BeginDelete() {
  if (Field(kLKonto).isEmpty()) return;
  FMode = lmDelete;
  SetToolbarLayout(3);
}

void TLeiLogic::CancelDelete() {
  FMode = lmBrowse;
  SetToolbarLayout(1);
}

bool TLeiLogic::ConfirmDelete() {
  const QString number = Field(kLKonto);
  if (number.isEmpty()) {
    CancelDelete();
    return false;
  }
  // The record first, then its lines and texts: one transaction, so that a record that cannot
  // go keeps everything it owns.
  int status = TLongTextStore::BeginTransaction();
  // Goes past DoBtrOp, which after a successful delete would load text and lines again. Each later
  // step runs only while status is still 0.
  if (status == 0) status = FLei->BtrOperation(B_DELETE);
  if (status == 0 && Lma()) {
    FLei->SetFieldValue(kLKonto, number);
    status = FBom.DeleteParts(Lma(), FLei.get());
  }
  if (status == 0 && FLtx && FLxn) {
    TLongTextStore store(FLtx.get(), FLxn.get());
    const TLongTextKey key = TLongTextKey::Owner(QLatin1Char('S'), number);
    status = store.Delete(FLxn.get(), key);
    if (status == 0) status = store.Delete(FLtx.get(), key);
  }
  if (status == 0) status = TLongTextStore::EndTransaction();
  FLastStatus = status;
  FMode = lmBrowse;
  // Aborting comes before the message, so the transaction does not stay open while the user reads
  // it.
  if (status != 0) {
    TLongTextStore::AbortTransaction();
    Report(status, QStringLiteral("Die Leistung konnte nicht gelöscht werden.\r\nStatus: "));
    SetToolbarLayout(1);
    return false;
  }
  FLockHeld = false;
  // The neighbour before the deleted number.
  FLei->ClearBuffer();
  FLei->SetIndexNumber(0);
  SetField(kLKonto, number);
  // With 100, 200 and 300 stored, deleting 200 shows 100; deleting 100 finds nothing smaller and
  // empties the window.
  const int prev = FLei->GetLess();
  if (prev == 0) {
    LockRecord();
    if (OnLoadText) OnLoadText();
    ReadParts();
  } else {
    ClearRecord();
  }
  RecalcEP();
  SetToolbarLayout(1);
  emit RecordChanged();
  return true;
}

bool TLeiLogic::Copy(QWidget* owner) {
  TSearchDialogCall call;
  call.SuchKZ = QLatin1Char('S');
  if (!ShowSearchDialog(owner, call)) {
    FMode = lmBrowse;
    SetToolbarLayout(1);
    return false;
  }
  SetField(kKey, call.ResultKey);
  static const char* fields[] = {"Bezeichn", "Bez2",   "Einheit", "Gruppe", "Zeit1", "Netto1",
                                 "Netto2",   "Netto3", "Netto4",  "Netto5", "VK"};
  // Names and results are paired by order: Bezeichn takes ResultText[1] and VK takes
  // ResultText[11].
  for (int i = 0; i < 11; ++i) SetField(QString::fromLatin1(fields[i]), call.ResultText[size_t(i + 1)]);
  return TakeCopy(call.ResultNumber.trimmed());
}

bool TLeiLogic::TakeCopy(const QString& pickedNumber) {
  if (!FLeiTmp || !Lma()) return false;
  const QString number = Field(kLKonto);
  FLeiTmp->ClearBuffer();
  FLeiTmp->SetFieldValue(kLKonto, pickedNumber);
  FBom.Read_Parts(FHasWage, Lma(), FLeiTmp.get());
  // The rows still name the picked service as owner and are moved to the new number. SetChanged
  // below makes Save write them although nobody edited them.
  for (int n = 1; n <= TZRLMA_RWK::kRows; ++n)
    if (!FBom.Row(n).IsEmpty()) FBom.Row(n).Owner = number;
  if (FBom.ReadOnly()) Messages::ShowWarning(FBom.LastError());
  FBom.SetChanged(true);
  SetField(QStringLiteral("MwSt"), QStringLiteral("1"));
  RecalcEP();
  if (OnLoadCopiedText && OnLoadCopiedText(pickedNumber)) FTextCopied = true;
  emit PartsChanged();
  emit RecordChanged();
  return true;
}

void TLeiLogic::OpenByWindowKey() {
  if (BTRVI::WindowKey.isEmpty() || !FLei) return;
  FLei->ClearBuffer();
  FLei->SetIndexNumber(0);
  SetField(kLKonto, BTRVI::WindowKey.left(15));
  if (FLei->GetEqual() == 0) {
    if (OnLoadText) OnLoadText();
    ReadParts();
  }
  RecalcEP();
  SetToolbarLayout(1);
  // Emptied so that the next activation of the window does not open the same service again.
  BTRVI::WindowKey.clear();
  emit RecordChanged();
}

void TLeiLogic::ReadParts() {
  if (!Lma() || !FLei) return;
  FBom.Read_Parts(FHasWage, Lma(), FLei.get());
  if (FBom.ReadOnly()) Messages::ShowWarning(FBom.LastError());
  emit PartsChanged();
}

// Netto values of 10, 20, 0, 5 and 0 give an EP of 35. No signal is sent, so callers refresh the
// display.
void TLeiLogic::RecalcEP() {
  if (!FLei) return;
  double ep = 0;
  for (int k = 1; k <= 5; ++k) ep += Number(QStringLiteral("Netto%1").arg(k));
  SetNumber(QStringLiteral("EP"), ep);
}

double TLeiLogic::Wage() const {
  // The override counts from 0 upwards, so a wage of 0 can be forced; a negative value means none
  // is set.
  if (FWageOverride >= 0) return FWageOverride;
  return GetFir_Para ? GetFir_Para->CalcBMLohn() : 0;
}

// An unchanged time returns early and so keeps a wage amount typed by hand. At a wage of 48 per
// hour, 30 minutes give 48 * 30 / 60 = 24.
void TLeiLogic::ZeitLeft(double onEnter) {
  const double zeit = Number(QStringLiteral("Zeit1"));
  if (zeit == onEnter) return;
  SetNumber(QStringLiteral("Netto1"), Wage() * zeit / 60);
  RecalcEP();
  emit RecordChanged();
}

// The reverse of ZeitLeft: 24 at a wage of 48 gives 24 / 48 * 60 = 30 minutes. With a wage of 0
// the time stays, as the division has no result.
void TLeiLogic::Netto1Left(double onEnter) {
  const double netto = Number(QStringLiteral("Netto1"));
  if (netto == onEnter) return;
  const double wage = Wage();
  if (wage != 0) SetNumber(QStringLiteral("Zeit1"), netto / wage * 60);
  RecalcEP();
  emit RecordChanged();
}

// A factor of 1.2 on an EP of 50 gives a Festpr of 60. A factor of 0 leaves the price as it
// stands, so one typed directly survives.
void TLeiLogic::FestfaktLeft(int level) {
  const double factor = Number(QStringLiteral("Festfakt%1").arg(level));
  if (factor == 0) return;
  SetNumber(QStringLiteral("Festpr%1").arg(level), factor * Number(QStringLiteral("EP")));
  emit RecordChanged();
}
