/*
 * Carries out the record work of the address window: moving, locking, creating, saving, deleting
 * and copying addresses. TabIndex picks the active view and its kind letter, and DoBtrOp is the
 * centre: it builds the key, runs the operation, returns to the tab's kind, takes the lock and
 * then brings the extension rows into step. Mode, ReservedKonto and ReservedPosition link
 * StartNew, AccountLeft, Save and CancelEdit, so that a record inserted ahead of time is either
 * updated or removed again. Reset has to run before the first lock because it sets LockBias.
 * Failed writes are reported in a message box where they happen.
 */
#include "AdressNotebookLogic.h"

#include "BTRVIParams.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TVAccess.h"
#include "btrapi.h"

#include <QDateTime>
#include <QHash>
#include <QSignalBlocker>

#include <optional>
#include <vector>

namespace {

const QString kKZ = QStringLiteral("KZ");
const QString kKonto = QStringLiteral("Konto");
const QString kIndex = QStringLiteral("Index");

// Gives the text field that SetKeyForOp and SearchEnter fill for an index. An index outside 0 to 3
// gives an empty name, which both take as a sign that there is no search text to set.
QString KeyFieldOf(int keyNumber) {
  switch (keyNumber) {
    case 0: return kKonto;
    case 1: return QStringLiteral("Key");
    case 2: return QStringLiteral("Strasse");
    case 3: return QStringLiteral("Ort");
    default: return QString();
  }
}

// These are the TOp moves: next, previous, home, end, first and last. opEqual (5) is not among
// them, so DoBtrOp neither drops nor takes a lock for it.
bool IsPositioning(int op) { return op == 6 || op == 7 || op == 9 || op == 11 || op == 12 || op == 13; }

// The highest value of a text field: every character byte 0xFF, the length byte full. It stays
// above every stored account, search term, street and town.
void FillHighest(TVAccess& v, const QString& field) {
  const int n = v.FieldNumber(field);
  const TVAField* f = n >= 0 ? v.FieldAt(n) : nullptr;
  // An unknown or empty field leaves the buffer as it is, and it also keeps bytes[0] below from
  // touching an empty vector.
  if (!f || f->Size <= 0) return;
  std::vector<uint8_t> bytes(size_t(f->Size), 0xFF);
  // An LString holds its length in the first byte: a field of 31 bytes gets 30 there, followed by
  // 30 bytes of 0xFF.
  if (f->Type == TVAFieldType::LString) bytes[0] = uint8_t(f->Size - 1);
  v.CopyToBuffer(bytes.data(), f->Size, f->Offset);
}

QString Trimmed(const TVAccess& v, const QString& field) { return v.FieldValue(field).trimmed(); }

// The record's kind is the kind letter (its one-character field read as text, compared with the
// letter): every move asks, so the byte is compared where the field is a plain one-byte text.
bool HoldsKind(const TVAccess& v, QChar kind) {
  const TVAField* f = v.FindField(QLatin1StringView("KZ"));
  // The raw byte is read only when the offset lies inside the buffer and the letter is printable
  // ASCII; everything else takes the slower text comparison below.
  if (f && f->Type == TVAFieldType::String && f->Size == 1 && f->Offset >= 0 && f->Offset < v.BufferCapacity() &&
      kind.unicode() > ' ' && kind.unicode() < 128)
    return v.Buffer()[f->Offset] == kind.unicode();
  return v.FieldValue(kKZ) == QString(kind);
}

}  // namespace

// A tab outside 0 to 2 falls back to the customers' letter, whereas TabOfKind answers an unknown
// letter with -1. Callers that must detect a bad kind therefore have to ask TabOfKind.
QChar TAdressNotebookLogic::KindLetter(int tab) {
  static const char kinds[] = {'D', 'K', 'P'};
  return QLatin1Char(tab >= 0 && tab < 3 ? kinds[tab] : 'D');
}

int TAdressNotebookLogic::TabOfKind(QChar kind) {
  switch (kind.toLatin1()) {
    case 'D': return 0;
    case 'K': return 1;
    case 'P': return 2;
    default: return -1;
  }
}

// Only the flags are cleared here and no Unlock is sent to a view, so locks must be released
// before this call. The bias of 200 is Btrieve's single-record lock without waiting: a record held
// elsewhere comes back at once with a status instead of blocking the window.
void TAdressNotebookLogic::Reset() {
  LockBias = BTRVI::MultiUser ? 200 : 0;
  LockHeld.fill(false);
  LockedElsewhere = false;
  Mode = emBrowse;
  ReservedKonto.clear();
  ReservedPosition = 0;
}

// Prepares the key for an operation. opHome and opEnd carry the Btrieve codes 9 (greater or equal)
// and 11 (less or equal), so an empty text finds the kind's first record from below and the
// highest text finds its last one from above. The other operations only get the kind letter.
void TAdressNotebookLogic::SetKeyForOp(TVAccess& view, int opCode) {
  if (!HoldsKind(view, Kind())) view.SetFieldValue(kKZ, QString(Kind()));
  const int key = view.IndexNumber();
  const QString field = KeyFieldOf(key);
  if (field.isEmpty()) return;
  if (opCode == opHome) {
    view.SetFieldValue(field, QString());
    // On index 0 Extension has to be set to its limit as well, 0 for the start and 127 for the
    // end. Otherwise the value of the record shown before would stay part of the key.
    if (key == 0) view.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  } else if (opCode == opEnd) {
    FillHighest(view, field);
    if (key == 0) view.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("127"));
  }
}

// Runs one operation and everything that depends on it. The returned LastStatus is that of the
// last read or write on the view, not necessarily that of the move: with MultiUser a move that
// worked still returns B_RECORD_IN_USE when another workstation holds the record reached. opStatus
// keeps the result of the operation itself for the decisions below.
int TAdressNotebookLogic::DoBtrOp(int opCode) {
  TVAccess* v = View();
  if (!v) return LastStatus = B_FILE_NOT_OPEN;
  // Taken before the move, because it is the only way back when the move ends in another kind.
  const int32_t before = v->Position();
  SetKeyForOp(*v, opCode);
  QString account;
  // Read before the delete, since the extension rows are looked up by account once the address is
  // gone.
  if (opCode == opDelete) account = Trimmed(*v, kKonto);
  const bool positioning = IsPositioning(opCode);
  // The lock belongs to the record being left, so it goes before the move; LockRecord below takes
  // a new one.
  if (positioning) UnlockRecord();
  ViewShown = false;
  // A positioning reads the view up to three times (the move, the way back out of another
  // kind, the lock); the bound controls are told once, of the record it ends on.
  std::optional<QSignalBlocker> hold;
  if (positioning) hold.emplace(v);
  LastStatus = v->BtrOperation(opCode);
  const int opStatus = LastStatus;
  bool read = opStatus == 0;

  // The 'e' row is written with every insert and update of the address: its long e-mail and
  // homepage fields are bound to ADRE.
  if (ADRE && opStatus == 0 && (opCode == opInsert || opCode == opUpdate)) {
    const QString konto = Trimmed(*v, kKonto);
    std::vector<uint8_t> keep(size_t(ADRE->BufferCapacity()), 0);
    // GetEqual tells whether the row exists and makes it the current one for Update, but it reads
    // over the buffer. The whole buffer is therefore set aside first.
    ADRE->CopyFromBuffer(keep.data(), int(keep.size()), 0);
    ADRE->SetIndexNumber(0);
    ADRE->SetFieldValue(kKonto, konto);
    ADRE->SetFieldValue(kKZ, QStringLiteral("e"));
    ADRE->SetFieldValue(kIndex, QStringLiteral("0"));
    const int found = ADRE->GetEqual(0);
    // The buffer holds the typed e-mail and homepage: put them back over the row read.
    ADRE->CopyToBuffer(keep.data(), int(keep.size()), 0);
    // The bytes put back include the key fields as they were before, for example those cleared by
    // StartNew, so the key is written again before the row is stored.
    ADRE->SetFieldValue(kKonto, konto);
    ADRE->SetFieldValue(kKZ, QStringLiteral("e"));
    ADRE->SetFieldValue(kIndex, QStringLiteral("0"));
    // A failure here is only shown. LastStatus keeps the status of the address, so Save still
    // treats the address as written.
    const int s = found == 0 ? ADRE->Update() : ADRE->Insert();
    if (s != 0)
      Messages::MessageDlg(QStringLiteral("E-Mail-Adresse konnte nicht gespeichert werden (%1).").arg(s),
                           TMsgDlgType::mtError, mbOK);
    UnlockRecord();
  }

  // Navigation stays inside the tab's kind.
  if (opStatus == 0 && opCode != opDelete && !HoldsKind(*v, Kind())) {
    Beep();
    v->SetPosition(before);
    LastStatus = v->GetDirect(0);
    if (LastStatus != 0) v->ClearBuffer();
    read = true;
  } else if (opStatus != 0 && positioning) {
    Beep();
  }
  // This also runs after a failed move, because the lock was dropped before it and the record
  // still in the buffer has to be locked again. A successful lock rereads the record, so the bound
  // controls must be told even though the move itself read nothing.
  if (positioning && HoldsKind(*v, Kind())) {
    LockRecord(*v);
    if (BTRVI::MultiUser && LastStatus == 0) read = true;
  }
  if (hold) {
    // The blocker has to go before the emit, or the signal would reach nobody. If a caller blocked
    // the view itself, it is still blocked now, and ViewShown stays false.
    hold.reset();
    if (read) {
      emit v->OnReposition();
      ViewShown = !v->signalsBlocked();
    }
  }

  const QString konto = Trimmed(*v, kKonto);
  if (opCode != opDelete && !konto.isEmpty() && HoldsKind(*v, Kind())) {
    ShowExtendedAddressState(konto);
    EnsureMailRow(konto);
  }
  // DeleteExtensionRows reports its own failures; its status does not change the one returned
  // here.
  if (opCode == opDelete && opStatus == 0) DeleteExtensionRows(account);
  return LastStatus;
}

// Removes the 'A' row, then the 'e' row, then the 'R' rows of an account. A row that is not there
// counts as done, while the first failed delete ends the work and returns its status, leaving the
// later rows in place. An empty account touches nothing.
int TAdressNotebookLogic::DeleteExtensionRows(const QString& account) {
  MailCleared = false;
  if (account.isEmpty()) return 0;
  if (ADR) {
    ADR->SetIndexNumber(0);
    ADR->ClearBuffer();
    ADR->SetFieldValue(kKonto, account);
    ADR->SetFieldValue(kKZ, QStringLiteral("A"));
    ADR->SetFieldValue(kIndex, QStringLiteral("0"));
    if (ADR->GetEqual(0) == 0) {
      const int s = ADR->Delete();
      if (s != 0) {
        Messages::MessageDlg(QStringLiteral("Erweiterte Adresse konnte nicht gelöscht werden (%1).").arg(s),
                             TMsgDlgType::mtError, mbOK);
        return s;
      }
    }
  }
  if (ADRE) {
    ADRE->SetIndexNumber(0);
    ADRE->ClearBuffer();
    ADRE->SetFieldValue(kKonto, account);
    ADRE->SetFieldValue(kKZ, QStringLiteral("e"));
    ADRE->SetFieldValue(kIndex, QStringLiteral("0"));
    if (ADRE->GetEqual(0) == 0) {
      const int s = ADRE->Delete();
      if (s != 0) {
        Messages::MessageDlg(QStringLiteral("E-Mail-Adresse konnte nicht gelöscht werden (%1).").arg(s),
                             TMsgDlgType::mtError, mbOK);
        return s;
      }
      ADRE->ClearBuffer();
      // Set only when an 'e' row existed and was deleted, at which point ADRE's buffer is empty.
      MailCleared = true;
    }
  }
  if (ADR) {
    // Every invoice address of the account; a row that cannot go (held elsewhere) stops the
    // loop instead of being tried again and again.
    for (;;) {
      ADR->ClearBuffer();
      ADR->SetFieldValue(kKonto, account);
      ADR->SetFieldValue(kKZ, QStringLiteral("R"));
      // The lowest 32-bit value as Index makes the greater-or-equal read land on the account's
      // first 'R' row. Each round deletes the row it found and starts from the bottom again, so
      // with rows 1, 2 and 5 the rounds find 1, then 2, then 5.
      ADR->SetFieldValue(kIndex, QStringLiteral("-2147483648"));
      if (ADR->GetGreaterOrEqual(0) != 0) break;
      // The read also succeeds on the next larger key, so account and kind must be compared before
      // deleting; without this test the loop would go on into other accounts.
      if (Trimmed(*ADR, kKonto).compare(account, Qt::CaseInsensitive) != 0 ||
          ADR->FieldValue(kKZ).compare(QStringLiteral("R"), Qt::CaseInsensitive) != 0)
        break;
      const int s = ADR->Delete();
      if (s != 0) {
        Messages::MessageDlg(QStringLiteral("Rechnungsanschrift konnte nicht gelöscht werden (%1).").arg(s),
                             TMsgDlgType::mtError, mbOK);
        return s;
      }
    }
  }
  return 0;
}

// Locks the record by reading it again on index 0, so the buffer must already hold its full key.
// True means only that another workstation has it; success, any other failed status and
// single-user operation all give false. In single-user operation LastStatus and the callback are
// left alone.
bool TAdressNotebookLogic::LockRecord(TVAccess& view) {
  if (!BTRVI::MultiUser) return false;
  const int key = view.IndexNumber();
  view.SetIndexNumber(0);
  LastStatus = view.GetEqual(LockBias);
  // The user's sort order is restored so that later moves do not run by account.
  view.SetIndexNumber(key);
  if (LastStatus == B_RECORD_IN_USE) {
    LockHeld[size_t(TabIndex)] = false;
    LockedElsewhere = true;
    if (OnLockChanged) OnLockChanged(true);
    return true;
  }
  // Any other failure leaves the record neither held here nor marked as locked elsewhere.
  LockHeld[size_t(TabIndex)] = LastStatus == 0;
  const bool was = LockedElsewhere;
  LockedElsewhere = false;
  if (OnLockChanged) OnLockChanged(false);
  (void)was;
  return false;
}

// Goes through all views, not just the active one, since a lock may have been taken before the tab
// changed. LockedElsewhere is reset only together with a lock of this window, and OnLockChanged is
// not called.
void TAdressNotebookLogic::UnlockRecord() {
  if (!BTRVI::MultiUser) return;
  for (size_t i = 0; i < Views.size(); ++i) {
    if (!LockHeld[i]) continue;
    if (Views[i]) Views[i]->Unlock(0);
    LockHeld[i] = false;
    LockedElsewhere = false;
  }
}

// A held lock is what counts as a pending edit here, whatever Mode says, so single-user operation
// never asks. Mode itself is not changed by this method; the save callback may change it.
bool TAdressNotebookLogic::CheckPendingEdit(const std::function<void()>& save) {
  bool held = false;
  for (bool h : LockHeld) held = held || h;
  if (!BTRVI::MultiUser || !held) {
    LockHeld.fill(false);
    return false;
  }
  const int answer = Messages::MessageDlg(QStringLiteral("Datensatz wird noch bearbeitet!\rDaten speichern?!"),
                                          TMsgDlgType::mtWarning, mbYesNo);
  if (answer == mrYes) {
    if (save) save();
  } else {
    UnlockRecord();
  }
  // Whatever was answered, no lock is kept past the question.
  for (size_t i = 0; i < Views.size(); ++i)
    if (LockHeld[i] && Views[i]) Views[i]->Unlock(0);
  LockHeld.fill(false);
  return true;
}

// Takes back the record that StartNew inserted ahead of time once its account no longer applies.
// With 10005 reserved and 10010 typed, the 10005 record is deleted and Mode returns to emNew; with
// 10005 unchanged nothing happens.
void TAdressNotebookLogic::DropReservedRecord(const QString& accountText) {
  if (!BTRVI::MultiUser || Mode != emNewStored || accountText == ReservedKonto) return;
  TVAccess* v = View();
  if (!v) return;
  // Only the record this window inserted: its position and its account.
  v->SetPosition(ReservedPosition);
  // The position alone is not enough: the record is reread and its account and kind compared, so a
  // different record found there stays untouched.
  if (v->GetDirect(0) == 0 && Trimmed(*v, kKonto) == ReservedKonto.trimmed() &&
      v->FieldValue(kKZ) == QString(Kind())) {
    const int s = v->Delete();
    if (s != 0)
      Messages::MessageDlg(QStringLiteral("Adresse konnte nicht gelöscht werden (%1).").arg(s),
                           TMsgDlgType::mtError, mbOK);
  }
  LockHeld[size_t(TabIndex)] = false;
  ReservedPosition = 0;
  // The record is no longer in the file, so Save must insert again instead of updating.
  Mode = emNew;
}

// Looks up the account's 'A' row and leaves it in ADR's buffer. The signal is sent when no row
// exists too, so the controls do not keep showing the previous account's data.
bool TAdressNotebookLogic::ShowExtendedAddressState(const QString& account) {
  ExtendedExists = false;
  ExtendedChanged = false;
  if (!ADR) return false;
  {
    // Clearing the buffer and reading the row each tell the bound controls; they are told
    // once, of the buffer the look-up leaves.
    const QSignalBlocker hold(ADR);
    ADR->SetIndexNumber(0);
    ADR->ClearBuffer();
    ADR->SetFieldValue(kKonto, account);
    ADR->SetFieldValue(kKZ, QStringLiteral("A"));
    ADR->SetFieldValue(kIndex, QStringLiteral("0"));
    ExtendedExists = ADR->GetEqual(0) == 0;
  }
  emit ADR->OnReposition();
  return ExtendedExists;
}

void TAdressNotebookLogic::EnsureMailRow(const QString& account) {
  if (!ADRE) return;
  // The mail row's e-mail and homepage fields are bound: told once, of the row found or made.
  {
    const QSignalBlocker hold(ADRE);
    WriteMailRow(account);
  }
  emit ADRE->OnReposition();
}

// Finds the 'e' row or creates it from the e-mail and homepage held in the address itself. Staff
// addresses pass on only the e-mail. In both cases ADRE's buffer ends up with the data for this
// account.
void TAdressNotebookLogic::WriteMailRow(const QString& account) {
  TVAccess* v = View();
  ADRE->SetIndexNumber(0);
  ADRE->ClearBuffer();
  ADRE->SetFieldValue(kKonto, account);
  ADRE->SetFieldValue(kKZ, QStringLiteral("e"));
  ADRE->SetFieldValue(kIndex, QStringLiteral("0"));
  if (ADRE->GetEqual(0) == 0) return;
  ADRE->ClearBuffer();
  ADRE->SetFieldValue(kKonto, account);
  ADRE->SetFieldValue(kKZ, QStringLiteral("e"));
  ADRE->SetFieldValue(kIndex, QStringLiteral("0"));
  if (v) {
    ADRE->SetFieldValue(QStringLiteral("Email"), Trimmed(*v, MailField(TabIndex)));
    if (TabIndex != 2) ADRE->SetFieldValue(QStringLiteral("Homepage"), Trimmed(*v, QStringLiteral("URL")));
  }
  const int s = ADRE->Insert();
  // A duplicate key means the row came into being between the look-up and the insert. That is the
  // wanted state, so it is not reported.
  if (s != 0 && s != B_DUPLICATE_KEY_VALUE)
    Messages::MessageDlg(QStringLiteral("E-Mail-Adresse konnte nicht gespeichert werden (%1).").arg(s),
                         TMsgDlgType::mtError, mbOK);
}

// The lock comes before the mode change, so a record held elsewhere leaves Mode as it was. With
// MultiUser the lock also rereads the record, and editing starts from its stored state.
bool TAdressNotebookLogic::StartEdit() {
  TVAccess* v = View();
  if (!v) return false;
  if (LockRecord(*v)) return false;
  Mode = emEdit;
  const QString konto = Trimmed(*v, kKonto);
  ShowExtendedAddressState(konto);
  EnsureMailRow(konto);
  return true;
}

// Prepares an empty record with its key and defaults. The old reservation is cleared first, so
// that nothing can later delete a record belonging to an earlier call.
void TAdressNotebookLogic::StartNew(const QString& number) {
  TVAccess* v = View();
  ReservedKonto.clear();
  ReservedPosition = 0;
  if (ADRE) ADRE->ClearBuffer();
  Mode = emNew;
  if (!v) return;
  v->ClearBuffer();
  NextKonto = number;
  v->SetFieldValue(kKZ, QString(Kind()));
  v->SetFieldValue(kKonto, number);
  v->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  if (TabIndex == 0) {
    v->SetFieldValue(QStringLiteral("Mwst"), QStringLiteral("1"));
    v->SetFieldValue(QStringLiteral("Anlage"), TodayText());
  } else if (TabIndex == 1) {
    v->SetFieldValue(QStringLiteral("MwStKz"), QStringLiteral("1"));
    v->SetFieldValue(QStringLiteral("Anlage"), TodayText());
  }
  // Without a number nothing is reserved: the record is written when it is saved.
  if (number.trimmed().isEmpty()) return;
  if (BTRVI::MultiUser) {
    // Inserting now claims the number against other workstations. If the insert fails, Mode stays
    // emNew, LastStatus holds the reason and Save tries the insert again.
    LastStatus = v->Insert();
    if (LastStatus == 0) {
      // Position and account are both kept, because DropReservedRecord compares the two before it
      // deletes.
      ReservedPosition = v->Position();
      ReservedKonto = number;
      Mode = emNewStored;
      LockRecord(*v);
    }
  } else if (TabIndex == 0) {
    // Nothing is stored in this case; remembering the number only lets AccountLeft accept it
    // unchanged without a range check or look-up.
    ReservedKonto = number;
  }
}

// Text that is not a whole number counts as 0. Both ends of the customer and supplier ranges are
// included; for staff only the upper limit is tested, so 9999 passes and 10000 does not.
bool TAdressNotebookLogic::InRange(int tab, const QString& text) {
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok);
  const qlonglong value = ok ? n : 0;
  switch (tab) {
    case 0: return value >= BTRVI::DebitorenVon.toLongLong() && value <= BTRVI::DebitorenBis.toLongLong();
    case 1: return value >= BTRVI::KreditorenVon.toLongLong() && value <= BTRVI::KreditorenBis.toLongLong();
    default: return value < 10000;
  }
}

QString TAdressNotebookLogic::RangeMessage(int tab) {
  switch (tab) {
    case 0:
      return QStringLiteral("Nummernkreis Debitoren\rvon ") + BTRVI::DebitorenVon + QStringLiteral(" bis ") +
             BTRVI::DebitorenBis + QStringLiteral("!");
    case 1:
      return QStringLiteral("Nummernkreis Kreditoren\rvon ") + BTRVI::KreditorenVon + QStringLiteral(" bis ") +
             BTRVI::KreditorenBis + QStringLiteral("!");
    default: return QStringLiteral("Nummernkreis Personal\rvon 0000 bis 9999!");
  }
}

// Checks the account when its field loses focus. The proposed number passes at once.
// DropReservedRecord has to run before the mode test, because it can turn emNewStored into emNew,
// and only then is the newly typed number checked and looked up.
bool TAdressNotebookLogic::AccountLeft(const QString& text) {
  if (text == ReservedKonto && (Mode == emNew || Mode == emNewStored) && !text.isEmpty()) return true;
  DropReservedRecord(text);
  if (Mode != emNew || text.trimmed().isEmpty()) return true;
  TVAccess* v = View();
  if (!v) return true;
  if (!InRange(TabIndex, text)) {
    Messages::MessageDlg(RangeMessage(TabIndex), TMsgDlgType::mtInformation, mbOK);
    Mode = emBrowse;
    return false;
  }
  v->SetIndexNumber(0);
  v->SetFieldValue(kKZ, QString(Kind()));
  v->SetFieldValue(kKonto, text.trimmed());
  v->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  // The result does not change Mode: even if an address with this number is found, Save still
  // takes the insert path.
  LastStatus = v->GetEqual(0);
  LockRecord(*v);
  return true;
}

// Fills in defaults, corrects the price group, checks completeness and then writes. Modes other
// than the three editing ones return true without writing. After a refused or failed write Mode
// and the reservation stay, so the user can correct the entry and save again.
bool TAdressNotebookLogic::Save(bool customerMode, const QString& fixedPriceText) {
  TVAccess* v = View();
  if (!v) return false;
  // Only new and edited records are written.
  if (Mode != emNew && Mode != emEdit && Mode != emNewStored) return true;
  v->SetFieldValue(QStringLiteral("ADRWaehrung"), QStringLiteral("1"));
  v->SetFieldValue(QStringLiteral("EuroKonv"), QStringLiteral("1"));
  if (TabIndex == 1 && Trimmed(*v, QStringLiteral("MwStKz")).isEmpty())
    v->SetFieldValue(QStringLiteral("MwStKz"), QStringLiteral("1"));
  const bool complete = !Trimmed(*v, kKonto).isEmpty() && !Trimmed(*v, QStringLiteral("Key")).isEmpty();
  if (TabIndex == 0) {
    bool ok = false;
    // Null and empty differ here: null takes the field's value, while an empty typed text is not a
    // number and becomes -1. So "10" is kept, and "11", "abc" or an empty text set the field to 0.
    const QString typed = fixedPriceText.isNull() ? Trimmed(*v, QStringLiteral("Prgruppe")) : fixedPriceText.trimmed();
    int group = typed.toInt(&ok);
    if (!ok) group = -1;
    if (group < 0 || group > 10) {
      v->SetFieldValue(QStringLiteral("Prgruppe"), QStringLiteral("0"));
      Messages::MessageDlg(QStringLiteral("Der Eintrag \"Festpreis\" enthält einen ungültigen Wert und wird auf "
                                          "\"0\" gesetzt."),
                           TMsgDlgType::mtWarning, mbOK);
    }
  }
  if (!complete) {
    Messages::MessageDlg(QStringLiteral("Geben Sie einen Suchbegriff ein!"), TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (Mode == emNew) {
    v->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    const int s = DoBtrOp(opInsert);
    if (s == B_DUPLICATE_KEY_VALUE) {
      Messages::MessageDlg(QStringLiteral("Nummer schon vergeben!?\rspeichern nicht möglich!"), TMsgDlgType::mtError,
                           mbOK);
      return false;
    }
    if (s != 0) {
      Messages::MessageDlg(QStringLiteral("Adresse konnte nicht gespeichert werden (%1).").arg(s),
                           TMsgDlgType::mtError, mbOK);
      return false;
    }
    // Outside customer mode the view moves on to the following record; the status of that move
    // does not affect the save.
    if (!customerMode) DoBtrOp(opNext);
  } else if (Mode == emEdit || Mode == emNewStored) {
    // In emNewStored the record has been in the file since StartNew, so it is updated like an
    // edited one.
    const int s = DoBtrOp(opUpdate);
    if (s != 0) {
      Messages::MessageDlg(QStringLiteral("Adresse konnte nicht gespeichert werden (%1).").arg(s),
                           TMsgDlgType::mtError, mbOK);
      return false;
    }
    LockHeld[size_t(TabIndex)] = false;  // the update released the lock
  }
  ReservedKonto.clear();
  ReservedPosition = 0;
  Mode = emBrowse;
  return true;
}

void TAdressNotebookLogic::CancelEdit(const QString& accountText) {
  UnlockRecord();
  // The empty text can never equal a reserved number, since StartNew reserves only non-empty ones,
  // so the record inserted ahead of time is removed in any case.
  DropReservedRecord(Mode == emNewStored ? QString() : accountText);
  Mode = emBrowse;
}

// Deletes through DoBtrOp, which also removes the extension rows. The account is read beforehand
// because the supplier's access data is looked up with it afterwards. A failure on that data is
// reported, but the address is gone, so the method still returns true.
bool TAdressNotebookLogic::ConfirmDelete() {
  TVAccess* v = View();
  if (!v) return false;
  const QString account = Trimmed(*v, kKonto);
  // The record inserted at once (mode 16) is the shown one; a held lock would not stop the
  // delete of this window's own record.
  const int s = DoBtrOp(opDelete);
  if (s != 0) {
    Messages::MessageDlg(QStringLiteral("Adresse konnte nicht gelöscht werden (%1).").arg(s), TMsgDlgType::mtError,
                         mbOK);
    Mode = emBrowse;
    return false;
  }
  LockHeld[size_t(TabIndex)] = false;
  if (TabIndex == 1 && ADD && !account.isEmpty()) {
    ADD->SetIndexNumber(0);
    ADD->ClearBuffer();
    ADD->SetFieldValue(kKonto, account);
    if (ADD->GetEqual(0) == 0) {
      const int d = ADD->Delete();
      if (d != 0)
        Messages::MessageDlg(QStringLiteral("Zugangsdaten konnten nicht gelöscht werden (%1).").arg(d),
                             TMsgDlgType::mtError, mbOK);
    }
  }
  v->ClearBuffer();
  ReservedKonto.clear();
  ReservedPosition = 0;
  Mode = emBrowse;
  return true;
}

// The key holds the kind letter and then up to 14 characters of account: "K70001" selects tab 1
// and account 70001. It is cleared before use, so one hand-over works only once. Mode is left
// unchanged and no lock is taken here.
int TAdressNotebookLogic::OpenByWindowKey() {
  if (BTRVI::WindowKey.isEmpty()) return -1;
  const QChar kind = BTRVI::WindowKey.at(0);
  const QString account = BTRVI::WindowKey.mid(1, 14);
  BTRVI::WindowKey.clear();
  LastStatus = -1;
  const int tab = TabOfKind(kind);
  if (tab < 0) return -1;
  TabIndex = tab;
  TVAccess* v = View();
  if (!v) return 0;
  v->ClearBuffer();
  v->SetIndexNumber(0);
  v->SetFieldValue(kKZ, QString(kind));
  v->SetFieldValue(kKonto, account);
  v->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  LastStatus = v->GetEqual(0);
  return LastStatus == 0 ? 1 : 0;
}

// Switches to the customer tab even when the account turns out empty or unknown. False can also
// mean that the customer was found but another workstation holds the record.
bool TAdressNotebookLogic::OpenDocumentCustomer(const QString& account) {
  TabIndex = 0;
  TVAccess* v = View();
  if (!v || account.trimmed().isEmpty()) return false;
  v->SetIndexNumber(0);
  v->SetFieldValue(kKZ, QStringLiteral("D"));
  v->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  v->SetFieldValue(kKonto, account.trimmed());
  LastStatus = v->GetEqual(0);
  if (LastStatus != 0) {
    // Not found: nothing to edit, the window stays browsing.
    v->ClearBuffer();
    return false;
  }
  return StartEdit();
}

// Works on the supplier view whichever tab is active. An UnsKuNr already filled is never
// overwritten, and an old value that is empty, not a number or zero is ignored.
void TAdressNotebookLogic::CarryOldCustomerNumber() {
  TVAccess* v = Views[1];
  if (!v || !Trimmed(*v, QStringLiteral("UnsKuNr")).isEmpty()) return;
  const QString old = Trimmed(*v, QStringLiteral("KredKdNr"));
  double n = 0;
  if (old.isEmpty() || !GermanFormat::TryStrToFloat(old, n) || n == 0) return;
  // The cast drops decimals: 4711.5 becomes "4711".
  v->SetFieldValue(QStringLiteral("UnsKuNr"), QString::number(qlonglong(n)));
  const int32_t pos = v->Position();
  LastStatus = v->Update();
  if (LastStatus != 0) {
    Messages::MessageDlg(QStringLiteral("Adresse konnte nicht gespeichert werden (%1).").arg(LastStatus),
                         TMsgDlgType::mtError, mbOK);
  }
  // Rereading by position returns the buffer to the stored record, also when the update failed and
  // the carried number was not saved.
  v->SetPosition(pos);
  v->GetDirect(0);
}

// Looks for an exact match and leaves the view on the searched index, so later moves follow that
// order. A record locked elsewhere counts as found.
bool TAdressNotebookLogic::SearchEnter(int keyNumber, const QString& text) {
  TVAccess* v = View();
  if (!v) return false;
  v->SetIndexNumber(keyNumber);
  v->SetFieldValue(kKZ, QString(Kind()));
  const QString field = KeyFieldOf(keyNumber);
  if (field.isEmpty()) return false;
  v->SetFieldValue(field, text.trimmed());
  if (keyNumber == 0) v->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  LastStatus = v->GetEqual(0);
  return LastStatus == 0 || LastStatus == B_RECORD_IN_USE;
}

QString TAdressNotebookLogic::TodayText() {
  QString text = QLocale(QLocale::German, QLocale::Germany).toString(QDate::currentDate(), QStringLiteral("dd.MM.yyyy"));
  // dd.MM.yyyy has ten characters; removing two from index 6 drops the century and leaves
  // dd.MM.yy.
  if (text.size() > 9) text.remove(6, 2);
  return text;
}

QString TAdressNotebookLogic::DialCommandText(const QString& command, const QString& phone) {
  if (command.isEmpty()) return QString();
  QString digits;
  for (QChar c : phone.trimmed())
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) digits += c;
  if (digits.isEmpty()) return QString();
  // A command ending in a quote has opened an argument that must be closed after the number: dial
  // " with "+1 (2) 3-4" becomes dial "+1234".
  return command + digits + (command.endsWith(QLatin1Char('"')) ? QStringLiteral("\"") : QString());
}

QString TAdressNotebookLogic::ClipboardLine(const QString& text, int n) {
  const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
  return n >= 1 && n <= lines.size() ? lines[n - 1].trimmed() : QString();
}

QList<QPair<QString, QString>> TAdressNotebookLogic::DirectoryFields(int tab, const QString& text) {
  QHash<QString, QString> values;
  const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const int eq = int(line.indexOf(QLatin1Char('=')));
    // Only the first '=' separates, so "Url=x?a=b" keeps "x?a=b". Lines without a name are
    // skipped, names ignore case, and a repeated name keeps its last value.
    if (eq > 0) values.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
  }
  auto v = [&](const char* name) { return values.value(QString::fromLatin1(name).toLower()); };
  QList<QPair<QString, QString>> out;
  const QString name = v("Name");
  out << qMakePair(QStringLiteral("Key"), name) << qMakePair(QStringLiteral("Bezeichn"), name)
      << qMakePair(QStringLiteral("Anrede"), v("Anrede"));
  if (tab != 2)
    out << qMakePair(QStringLiteral("Branche"), v("Firma")) << qMakePair(QStringLiteral("Postfach"), v("Zusatz"));
  // Looked up directly rather than through v(), because fromLatin1 would not read the ß of a UTF-8
  // literal as one character.
  out << qMakePair(QStringLiteral("Strasse"), values.value(QStringLiteral("straße")))
      << qMakePair(QStringLiteral("Ort"), v("Ort")) << qMakePair(QStringLiteral("Telefon"), v("Telefon"))
      << qMakePair(QStringLiteral("Telefax"), v("Fax"))
      << qMakePair(tab == 0 ? QStringLiteral("AutoTelefon") : QStringLiteral("Autotelefon"), v("Handy"))
      << qMakePair(QStringLiteral("Email"), v("Email"));
  if (tab != 2) out << qMakePair(QStringLiteral("Homepage"), v("Url"));
  return out;
}

// Fills only the buffers of the active view and of ADRE; nothing reaches the file until Save.
bool TAdressNotebookLogic::CopyAddressFields(TVAccess& source, const QString& account) {
  TVAccess* target = View();
  const QString from = Trimmed(source, kKonto);
  if (!target || from.isEmpty()) return false;
  static const QStringList skipped = {QStringLiteral("email"), QStringLiteral("e-mail"), QStringLiteral("url"),
                                      QStringLiteral("homepage"), QStringLiteral("iln_nr"), QStringLiteral("debkonto"),
                                      QStringLiteral("anlage"), QStringLiteral("kre_id"), QStringLiteral("konto"),
                                      QStringLiteral("kz"), QStringLiteral("extension")};
  for (int i = 0; i < source.FieldCount(); ++i) {
    const TVAField* f = source.FieldAt(i);
    if (!f) continue;
    const QString name = f->Name.trimmed().toLower();
    if (name.isEmpty() || skipped.contains(name) || name.startsWith(QLatin1String("umsatz")) ||
        name.startsWith(QLatin1String("kreums")) || name.startsWith(QLatin1String("kerums")))
      continue;
    target->SetFieldValue(f->Name, source.FieldValue(i));
  }
  // The source's account was skipped above, so the key of the edited address is set from the
  // parameter.
  target->SetFieldValue(kKonto, account);
  // The source's mail row is read through ADR so that ADRE is free to take the new account's row,
  // which DoBtrOp stores with the address. If the source has no such row, ADRE's buffer stays as
  // it was.
  if (ADR && ADRE) {
    ADR->SetIndexNumber(0);
    ADR->ClearBuffer();
    ADR->SetFieldValue(kKonto, from);
    ADR->SetFieldValue(kKZ, QStringLiteral("e"));
    ADR->SetFieldValue(kIndex, QStringLiteral("0"));
    if (ADR->GetEqual(0) == 0) {
      const QString mail = ADR->FieldValue(QStringLiteral("Email")).trimmed();
      const QString home = ADR->FieldValue(QStringLiteral("Homepage")).trimmed();
      ADRE->ClearBuffer();
      ADRE->SetFieldValue(kKonto, account);
      ADRE->SetFieldValue(kKZ, QStringLiteral("e"));
      ADRE->SetFieldValue(kIndex, QStringLiteral("0"));
      ADRE->SetFieldValue(QStringLiteral("Email"), mail);
      ADRE->SetFieldValue(QStringLiteral("Homepage"), home);
    }
  }
  return true;
}
