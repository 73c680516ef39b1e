/*
 * Holds the record of the material window in the buffer of FMat and moves it through the edit
 * modes. OpenFiles comes first, because it keeps the controller with which the stock, text and
 * search tables are opened on demand. Browsing goes through DoBtrOp, which swaps the record lock
 * from one article to the next; StartEdit, StartNew and PickCopySource change the mode, and Save,
 * Cancel, ConfirmDelete or TransferArticleNumber act on that mode. Fields are changed in the
 * buffer and reach the file with an insert or update. The window learns of changes through
 * signals.
 */
#include "MaterialLogic.h"

#include <QDate>

#include <vector>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "GetFirPara.h"
#include "LongTextStore.h"
#include "MaterialPrices.h"
#include "Messages.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "btrapi.h"

namespace {

const QString kMKonto = QStringLiteral("M_Konto");

}  // namespace

TMaterialLogic::TMaterialLogic(QObject* parent) : QObject(parent) {}

// FTexts was built on raw pointers to the text tables, so it goes while they still exist. A lock
// still held is given back before FMat closes.
TMaterialLogic::~TMaterialLogic() {
  FTexts.reset();
  if (FLockHeld && FMat && FMat->IsOpen()) FMat->Unlock(0);
}

// A null result stands for a missing controller, a failed open and a table that is not open alike,
// so callers need to test only the pointer.
std::unique_ptr<TVAccess> TMaterialLogic::Open(TForm_Controll* fc, int file, const char* name) {
  auto a = std::make_unique<TVAccess>();
  a->setObjectName(QString::fromLatin1(name));
  if (!fc || !fc->OpenTable(file, a.get()) || !a->IsOpen()) return nullptr;
  return a;
}

// Only the two views of the material file decide the result; FLip and FGrp may stay null and have
// to be tested before use.
bool TMaterialLogic::OpenFiles(TForm_Controll* fc) {
  FFc = fc;
  FMat = Open(fc, 6, "MAT");
  FMatList = Open(fc, 6, "MAT_LIST");
  FLip = Open(fc, 7, "LIP");
  FGrp = Open(fc, 56, "MAT_GRP");
  return FMat && FMatList;
}

// A table that could not be opened stays null and is tried again on the next call. The result
// speaks for FLag alone, not for FLagSearch.
bool TMaterialLogic::EnsureStock() {
  if (!FLag) FLag = Open(FFc, 8, "LAG");
  if (!FLagSearch) FLagSearch = Open(FFc, 8, "LAG_Search");
  return FLag != nullptr;
}

// FDtx is left out of the result, so true does not promise that it is open.
bool TMaterialLogic::EnsureTexts() {
  if (!FLtx) FLtx = Open(FFc, 10, "LTXMAT");
  if (!FLxn) FLxn = Open(FFc, 11, "LTXMAT_N");
  if (!FDtx) FDtx = Open(FFc, 16, "DTX_Mat");
  return FLtx && FLxn;
}

// The buffers are cleared on each call, also when the tables were opened earlier, so that a search
// starts without old key values.
bool TMaterialLogic::EnsureSearchTree() {
  EnsureTexts();
  if (!FSubK) FSubK = Open(FFc, 32, "SUB_K_Mat");
  if (!FSubN) FSubN = Open(FFc, 33, "SUB_N_Mat");
  if (FSubK) FSubK->ClearBuffer();
  if (FSubN) FSubN->ClearBuffer();
  return FSubK && FSubN;
}

TLongTextStore* TMaterialLogic::Texts() {
  EnsureTexts();
  if (!FTexts) FTexts = std::make_unique<TLongTextStore>(FLtx.get(), FLxn.get(), FDtx.get());
  return FTexts.get();
}

QString TMaterialLogic::WorkDate() const {
  return FWorkDate.isEmpty() ? QDate::currentDate().toString(QStringLiteral("dd.MM.yy")) : FWorkDate;
}

QString TMaterialLogic::Field(const QString& name) const { return FMat ? FMat->FieldValue(name).trimmed() : QString(); }

void TMaterialLogic::SetField(const QString& name, const QString& text) {
  if (FMat) FMat->SetFieldValue(name, text);
}

QString TMaterialLogic::LockedCaption() {
  return TForm_Controll::RightJustify(QStringLiteral("Artikel wird schon bearbeitet!"), 110);
}

int TMaterialLogic::Report(int status, const QString& what) {
  Messages::ShowError(QStringLiteral("Fehler %1 beim %2!").arg(status).arg(what));
  return status;
}

void TMaterialLogic::SetToolbarState(int layout) {
  FLayout = layout;
  FReadOnly = layout == 1;
  emit LayoutChanged(layout);
}

// Navigation releases the lock on the old record before moving and then tries to lock the new one.
// A successful update also ends the lock. RecordChanged goes out whatever the status, so a caller
// has to look at the result to know whether the operation worked.
int TMaterialLogic::DoBtrOp(int op) {
  if (!FMat) return FLastStatus = B_FILE_NOT_OPEN;
  const bool navigation = op == B_GET_NEXT || op == B_GET_PREVIOUS || op == B_GET_FIRST || op == B_GET_LAST;
  if (navigation) UnlockRecord();
  FLastStatus = FMat->BtrOperation(op);
  if (op == B_UPDATE && FLastStatus == 0) UnlockRecord();
  if (op == B_INSERT && FLastStatus == B_DUPLICATE_KEY_VALUE)
    Messages::ShowWarning(QStringLiteral("Nummer schon vergeben!?\rspeichern nicht möglich!"));
  emit RecordChanged();
  if (navigation) {
    // Slots run by LockRecord or Navigated may start another operation and overwrite FLastStatus,
    // so the status of this navigation is kept and put back.
    const int status = FLastStatus;
    if (!LockRecord()) emit Navigated();
    FLastStatus = status;
  }
  return FLastStatus;
}

// A refusal gives -1 and leaves FLastStatus untouched; moving on in these modes would overwrite
// the typed record.
int TMaterialLogic::Navigate(int op) {
  if (FMode == emNew || FMode == emEdit) return -1;
  return DoBtrOp(op);
}

// True means that another user holds the record, not that the lock was obtained. False covers
// single-user operation, a lock taken and other read errors; FLockHeld tells whether a lock is
// really held.
bool TMaterialLogic::LockRecord() {
  if (!BTRVI::MultiUser || !FMat) return false;
  // The locking read goes by article number on key 0, so the caller's index is remembered and
  // restored for the following navigation.
  const int key = FMat->IndexNumber();
  FMat->SetIndexNumber(0);
  const int status = FMat->GetEqual(FLockBias);
  FMat->SetIndexNumber(key);
  if (status == B_RECORD_IN_USE) {
    emit CaptionChanged(LockedCaption(), true);
    SetToolbarState(1);
    // FLockedDisplay remembers what the window was last told, so moving between two locked records
    // does not emit the signal twice.
    if (!FLockedDisplay) {
      FLockedDisplay = true;
      emit LockedDisplayChanged(true);
    }
    FLockedElsewhere = true;
    FLockHeld = false;
    return true;
  }
  emit CaptionChanged(QStringLiteral("Material"), false);
  FLockHeld = status == 0;
  if (FLockedElsewhere || FLockedDisplay) {
    FLockedElsewhere = false;
    FLockedDisplay = false;
    emit LockedDisplayChanged(false);
  }
  return false;
}

// Does nothing unless this object holds the lock, so it can be called on every way out of a
// record.
void TMaterialLogic::UnlockRecord() {
  if (BTRVI::MultiUser && FLockHeld && FMat) {
    FMat->Unlock(0);
    FLockHeld = false;
    FLockedElsewhere = false;
  }
}

// True means that a lock was held and the question was put, not that the data was stored: Save may
// still refuse. In modes other than new and edit, Save merely releases the lock and returns to
// browsing.
bool TMaterialLogic::ConfirmPendingEdit() {
  if (!BTRVI::MultiUser || !FLockHeld) return false;
  if (Messages::MessageDlg(QStringLiteral("Artikel wird noch bearbeitet!\rDaten speichern?!"), TMsgDlgType::mtWarning,
                           mbYesNo) == mrYes)
    Save();
  else
    UnlockRecord();
  return true;
}

bool TMaterialLogic::StartEdit() {
  if (LockRecord()) {
    SetToolbarState(1);
    return false;
  }
  FMode = emEdit;
  // The price object calculates through this wrapper directly on the fields of FMat, so the
  // surcharges are in the buffer before RecordChanged refreshes the window.
  TVAccessFieldBuffer buffer(*FMat);
  TMaterialPrices(&buffer).CalcSurcharges(true);
  SetToolbarState(2);
  emit RecordChanged();
  emit EditStarted();
  return true;
}

// The lock goes first, while FMat still stands on the article shown. The defaults must follow
// ClearBuffer, which would wipe them.
void TMaterialLogic::StartNew() {
  UnlockRecord();
  FMode = emNew;
  SetToolbarState(2);
  if (!FMat) return;
  FMat->ClearBuffer();
  if (FLag) FLag->ClearBuffer();
  const QString today = WorkDate();
  SetField(QStringLiteral("Altdatum"), today);
  SetField(QStringLiteral("Neudatum"), today);
  if (GetFir_Para) {
    SetField(QStringLiteral("ErloesKto"), GetFir_Para->GetEkto2());
    SetField(QStringLiteral("M_Gemkosten"), GetFir_Para->GetMGemKosten());
  }
  SetField(QStringLiteral("KalkFaktor"), QStringLiteral("1"));
  SetField(QStringLiteral("Mwst"), QStringLiteral("1"));
  SetField(QStringLiteral("Preiseinheit"), QStringLiteral("1"));
  SetField(QStringLiteral("Werks_Einheit1"), QStringLiteral("kg"));
  emit RecordChanged();
  emit FocusArticleNumber();
}

// In a new record the typed number is looked up on key 0, and a hit switches to editing that
// article. In copy mode the number is the target of the copy, and the source stays because nothing
// is moved.
void TMaterialLogic::ArticleNumberLeft(const QString& typed) {
  if (FMode == emNew) {
    SetField(kMKonto, typed);
    FMat->SetIndexNumber(0);
    if (FMat->GetEqual() == 0) StartEdit();  // the existing article is opened instead
  } else if (FMode == emCopy) {
    TransferArticleNumber(false, typed);
  }
}

// Checks run from cheap to final: search term, mode, article number, then the factors and prices,
// then the write. True comes back only after a successful insert or update; the early exits give
// false even where they return the window to browsing.
bool TMaterialLogic::Save() {
  if ((FMode == emNew || FMode == emEdit) && Field(QStringLiteral("Key")).isEmpty()) {
    Messages::ShowInformation(QStringLiteral("Suchbegriff bitte eintragen!"));
    emit FocusSearchTerm();
    return false;
  }
  if (FMode != emNew && FMode != emEdit) {
    UnlockRecord();
    SetToolbarState(1);
    FMode = emBrowse;
    return false;
  }
  // Without an article number nothing can be stored, so the entry is dropped and the first article
  // is shown.
  if (Field(kMKonto).isEmpty()) {
    SetToolbarState(1);
    FMode = emBrowse;
    DoBtrOp(B_GET_FIRST);
    return false;
  }
  // A number field left empty reads 0.
  for (const QString& f : {QStringLiteral("KalkFaktor"), QStringLiteral("Mwst")}) {
    double v = 0;
    // Text that is no number and a value of 0 both become 1; a factor of 2 stays 2.
    if (!GermanFormat::TryStrToFloat(Field(f), v) || v == 0) SetField(f, QStringLiteral("1"));
  }
  TVAccessFieldBuffer buffer(*FMat);
  TMaterialPrices prices(&buffer);
  // The rounded fixed prices go into this save, not the next one.
  prices.RecalcFixedPrices();
  FMat->SetIndexNumber(0);
  if (FMode == emNew) {
    const int status = DoBtrOp(B_INSERT);
    if (status != 0) {
      // DoBtrOp has already warned about a duplicate number, so a second message is avoided.
      if (status != B_DUPLICATE_KEY_VALUE) Report(status, QStringLiteral("Speichern des Artikels"));
      return false;  // still mode 12 with the typed data
    }
  } else {
    const int status = DoBtrOp(B_UPDATE);
    if (status != 0) {
      Report(status, QStringLiteral("Speichern des Artikels"));
      return false;
    }
    // The supplier price follows only after the article itself was updated. If writing it fails,
    // that is reported, but the article counts as saved and the result stays true.
    if (prices.SyncSupplierPrice(FLip.get())) {
      const int lip = FLip->Update();
      if (lip != 0) Report(lip, QStringLiteral("Speichern des Lieferantenpreises"));
    }
  }
  SetToolbarState(1);
  FMode = emBrowse;
  emit RecordChanged();
  return true;
}

// The lock is released in each mode, but only a new entry loses its number.
void TMaterialLogic::Cancel() {
  UnlockRecord();
  SetToolbarState(1);
  if (FMode == emNew) SetField(kMKonto, QString());
  FMode = emBrowse;
  emit RecordChanged();
}

void TMaterialLogic::BeginDelete() {
  // A new record is not stored yet, and the engine still stands on the article shown before:
  // deleting here only throws the entry away.
  if (FMode == emNew) {
    Cancel();
    // Cancel blanks just the article number, so the other typed fields are cleared here and the
    // window is refreshed once more.
    if (FMat) FMat->ClearBuffer();
    emit RecordChanged();
    return;
  }
  // Nothing is deleted yet; ConfirmDelete or CancelDelete decides.
  SetToolbarState(3);
  FMode = emDelete;
}

void TMaterialLogic::CancelDelete() {
  SetToolbarState(1);
  FMode = emBrowse;
}

// Searches again from the start after each delete, so it never depends on the position a delete
// leaves behind. With rows 100, 100 and 101 and the value 100, two rounds delete and the third
// lands on 101 and returns 0. The key must begin with the given field, or matching rows would not
// lie together. A blank value is refused because it would match rows whose field is empty.
int TMaterialLogic::DeleteRows(TVAccess* access, int key, const QString& field, const QString& value) {
  if (!access || !access->IsOpen() || value.trimmed().isEmpty()) return 0;
  for (;;) {
    access->ClearBuffer();
    access->SetIndexNumber(key);
    access->SetFieldValue(field, value.trimmed());
    int status = access->GetGreaterOrEqual();
    if (status == B_END_OF_FILE || status == B_KEY_VALUE_NOT_FOUND) return 0;
    if (status != 0) return status;
    if (access->FieldValue(field).trimmed() != value.trimmed()) return 0;
    status = access->Delete();
    if (status != 0) return status;
  }
}

bool TMaterialLogic::ConfirmDelete() {
  // The number is taken before the delete, since the rows below are found by it and the buffer is
  // cleared later.
  const QString number = Field(kMKonto);
  // The article first: when it cannot go, its rows stay with it.
  int status = DoBtrOp(B_DELETE);
  if (status != 0) {
    Report(status, QStringLiteral("Löschen des Artikels"));
    return false;
  }
  // The locked record no longer exists, so the flag is dropped without an unlock; otherwise the
  // navigation below would try to release it.
  FLockHeld = false;
  if (EnsureTexts()) {
    const TLongTextKey key = TLongTextKey::Owner(QLatin1Char('M'), number);
    for (TVAccess* a : {FLxn.get(), FLtx.get()}) {
      status = Texts()->Delete(a, key);
      if (status != 0) return Report(status, QStringLiteral("Löschen des Langtextes")), false;
    }
  }
  if (BTRVI::OhneLip) {
    status = DeleteRows(FLip.get(), 0, QStringLiteral("P_Konto"), number);
    if (status != 0) return Report(status, QStringLiteral("Löschen der Lieferantenpreise")), false;
  }
  if (EnsureStock()) {
    status = DeleteRows(FLag.get(), 1, QStringLiteral("L_KONTO"), number);
    if (status != 0) return Report(status, QStringLiteral("Löschen der Lagerzeilen")), false;
  }
  // Moving back gives the engine a valid neighbour to continue from. That navigation may lock the
  // neighbour, so the lock is released before the buffer is emptied for display.
  DoBtrOp(B_GET_PREVIOUS);
  UnlockRecord();
  FMat->ClearBuffer();
  emit RecordChanged();
  SetToolbarState(1);
  FMode = emBrowse;
  return true;
}

// Loads the source into the buffer and notes its number in FNumberOnEnter, which
// TransferArticleNumber later reads as the old number. The turnover is zeroed in the buffer only,
// so the stored source keeps its figures.
bool TMaterialLogic::PickCopySource(const QString& number, bool keepTurnover) {
  FMat->ClearBuffer();
  FMat->SetIndexNumber(0);
  SetField(kMKonto, number);
  if (FMat->GetEqual() != 0) {
    SetToolbarState(1);
    FMode = emBrowse;
    return false;
  }
  FMode = emCopy;
  FNumberOnEnter = number.trimmed();
  if (!keepTurnover)
    for (int i = 1; i <= 12; ++i) {
      SetField(QStringLiteral("UmsatzJ%1").arg(i), QStringLiteral("0"));
      SetField(QStringLiteral("UmsatzVJ%1").arg(i), QStringLiteral("0"));
    }
  emit RecordChanged();
  return true;
}

bool TMaterialLogic::ExistsElsewhere(const QString& number) {
  if (!FMatCheck) FMatCheck = Open(FFc, 6, "MAT_Check");
  if (!FMatCheck) return false;
  FMatCheck->ClearBuffer();
  FMatCheck->SetIndexNumber(0);
  FMatCheck->SetFieldValue(kMKonto, number);
  return FMatCheck->GetEqual() == 0;
}

// FNumberOnEnter must hold the stored number of the edited article. An unchanged number ends here
// quietly, whereas TransferArticleNumber would show a message.
bool TMaterialLogic::Renumber(const QString& newNumber) {
  if (FMode != emEdit) return false;  // a new record has no stored number to change
  if (newNumber.trimmed() == FNumberOnEnter.trimmed()) return false;
  return TransferArticleNumber(true, newNumber);
}

// OldNr has to arrive trimmed, because the trimmed field is compared with it as it stands. A table
// that is not open counts as having no rows and gives 0.
int TMaterialLogic::CopyRows(TVAccess* access, int key, const QString& field, const QString& oldNr,
                             const QString& newNr, bool move, bool stockKey) {
  if (!access || !access->IsOpen()) return 0;
  // The rows of the old number first, then each copy is inserted before its original goes.
  std::vector<std::pair<QByteArray, int32_t>> rows;
  access->ClearBuffer();
  access->SetIndexNumber(key);
  access->SetFieldValue(field, oldNr);
  int status = access->GetGreaterOrEqual();
  while (status == 0 && access->FieldValue(field).trimmed() == oldNr) {
    // Contents and physical positions are collected before anything is written, so that inserts
    // and deletes cannot disturb the GetNext walk.
    rows.emplace_back(QByteArray(reinterpret_cast<const char*>(access->Buffer()), access->DataLength()),
                      access->Position());
    status = access->GetNext();
  }
  if (status != 0 && status != B_END_OF_FILE && status != B_KEY_VALUE_NOT_FOUND) return status;
  for (const auto& row : rows) {
    access->ClearBuffer();
    access->CopyToBuffer(row.first.constData(), int(row.first.size()), 0);
    access->SetFieldValue(field, newNr);
    // LAGERKEY contains the article number beside the store number, so it has to be rebuilt: store
    // number to width 10, then the new number to width 15.
    if (stockKey)
      access->SetFieldValue(QStringLiteral("LAGERKEY"),
                            TForm_Controll::LeftJustify(access->FieldValue(QStringLiteral("LAGERNR")).trimmed(), 10) +
                                TForm_Controll::LeftJustify(newNr, 15));
    status = access->Insert();
    if (status != 0) return status;
    if (move) {
      // The insert has moved away from the original, so it is fetched again by position; Delete
      // acts on the current record.
      access->SetPosition(row.second);
      status = access->GetDirect();
      if (status == 0) status = access->Delete();
      if (status != 0) return status;
    }
  }
  return 0;
}

// Works for copying and, with move, for renumbering; FNumberOnEnter supplies the old number. The
// three checks and the opening of the tables come before the transaction, so a refusal needs no
// rollback.
bool TMaterialLogic::TransferArticleNumber(bool move, const QString& typed) {
  const QString oldNr = FNumberOnEnter.trimmed();
  const QString newNr = typed.trimmed();
  if (oldNr == newNr) {
    Messages::ShowInformation(QStringLiteral("Materialnummer ändern oder \"Nicht speichern\"!"));
    emit FocusArticleNumber();
    return false;
  }
  if (newNr.isEmpty()) {
    Messages::ShowInformation(QStringLiteral("Neue Artikelnummer bitte eintragen!"));
    emit FocusArticleNumber();
    return false;
  }
  if (ExistsElsewhere(newNr)) {
    Messages::ShowError(QStringLiteral("Artikelnummer existiert schon! Andere vergeben!"));
    emit FocusArticleNumber();
    return false;
  }
  EnsureStock();
  EnsureTexts();
  // The insert below moves FMat, so the old record's position is kept for deleting it afterwards.
  const int32_t oldPosition = FMat->Position();
  // The record as shown (the source or the edited article) goes in under the new number.
  QByteArray record(reinterpret_cast<const char*>(FMat->Buffer()), FMat->DataLength());

  int status = TLongTextStore::BeginTransaction();
  if (status != 0) return Report(status, QStringLiteral("Übertragen der Artikelnummer")), false;
  QString what;
  // Keeps the first failure and its text; later ones do not replace it. The operation passed in is
  // evaluated before this lambda runs, which is why the calls below are guarded by a status test
  // of their own.
  auto step = [&](int s, const char* text) {
    if (status == 0 && s != 0) {
      status = s;
      what = QString::fromUtf8(text);
    }
    return status == 0;
  };
  TLongTextStore* texts = Texts();
  const TLongTextKey oldKey = TLongTextKey::Owner(QLatin1Char('M'), oldNr);
  const TLongTextKey newKey = TLongTextKey::Owner(QLatin1Char('M'), newNr);
  if (step(texts->CopyText(oldKey, newKey), "Kopieren des Langtextes") && move) {
    step(texts->Delete(FLxn.get(), oldKey), "Löschen des alten Langtextes");
    step(texts->Delete(FLtx.get(), oldKey), "Löschen des alten Langtextes");
  }
  if (status == 0)
    step(CopyRows(FLag.get(), 1, QStringLiteral("L_KONTO"), oldNr, newNr, move, true), "Übertragen der Lagerzeilen");
  if (status == 0 && BTRVI::OhneLip)
    step(CopyRows(FLip.get(), 0, QStringLiteral("P_Konto"), oldNr, newNr, move, false),
         "Übertragen der Lieferantenpreise");
  if (status == 0) {
    FMat->ClearBuffer();
    FMat->CopyToBuffer(record.constData(), int(record.size()), 0);
    SetField(kMKonto, newNr);
    FMat->SetIndexNumber(0);
    step(FMat->Insert(), "Speichern des Artikels");
  }
  if (status == 0 && move) {
    // The old record is released, fetched by its saved position and deleted, after its successor
    // has been inserted.
    UnlockRecord();
    FMat->SetPosition(oldPosition);
    int s = FMat->GetDirect();
    if (s == 0) s = FMat->Delete();
    step(s, "Löschen des alten Artikels");
  }
  // A failed commit takes the same way as a failed step: abort, restore the buffer, report.
  if (status == 0) step(TLongTextStore::EndTransaction(), "Übertragen der Artikelnummer");
  if (status != 0) {
    TLongTextStore::AbortTransaction();
    // The window keeps what was shown, under the number it had.
    FMat->ClearBuffer();
    FMat->CopyToBuffer(record.constData(), int(record.size()), 0);
    emit RecordChanged();
    Report(status, what);
    return false;
  }
  // The stored record is read back by its new number so that editing continues on it, and
  // StartEdit takes the lock there.
  FMat->ClearBuffer();
  FMat->SetIndexNumber(0);
  SetField(kMKonto, newNr);
  FMat->GetEqual();
  FNumberOnEnter = newNr;
  FMode = emEdit;
  StartEdit();
  return true;
}

void TMaterialLogic::OpenOnWindowKey() {
  // The key is taken over once: it is cleared before the checks, so a later call does not open the
  // same article again. At most 15 characters are used, and an unknown number leaves an empty
  // record.
  const QString key = BTRVI::WindowKey.left(15);
  BTRVI::WindowKey.clear();
  if (!FMat || key.trimmed().isEmpty()) return;
  FMat->ClearBuffer();
  FMat->SetIndexNumber(0);
  SetField(kMKonto, key);
  FLastStatus = FMat->GetEqual();
  if (FLastStatus != 0) FMat->ClearBuffer();
  SetToolbarState(1);
  emit RecordChanged();
}
