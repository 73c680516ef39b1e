#pragma once
// The address window's working half, without a display: the edit modes, the record operations
// on the three views of the address file (customers 'D', suppliers 'K', staff 'P'), the
// multi-user record lock, the mail row and extended-address state, new, save and delete with
// their checks, and the hand-over of an address by key. The window (TAdressNotebook) owns the
// views and the widgets; it calls these operations and follows the state through the
// callbacks.
//
// Guarantees: navigation never leaves the tab's kind; every write status is checked and a
// failed write is reported; a delete removes the extension rows and the access data only after
// the address itself is gone; a reserved record is deleted only when it is still the one this
// window inserted.

#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <functional>

class TVAccess;

class TAdressNotebookLogic {
 public:
  enum TMode { emBrowse = 11, emNew = 12, emEdit = 13, emSearch = 14, emDeletePending = 15, emNewStored = 16 };
  enum TOp { opInsert = 2, opUpdate = 3, opDelete = 4, opEqual = 5, opNext = 6, opPrevious = 7, opFirst = 12,
             opLast = 13, opHome = 9, opEnd = 11 };

  // Views: [0] customers (3), [1] suppliers (4), [2] staff (5); extension rows (92) twice:
  // one for 'A'/'R', one for the 'e' row; the access data (60) for deleting suppliers.
  std::array<TVAccess*, 3> Views{};
  TVAccess* ADR = nullptr;
  TVAccess* ADRE = nullptr;
  TVAccess* ADD = nullptr;

  // State.
  int Mode = emBrowse;
  int TabIndex = 0;
  std::array<bool, 3> LockHeld{};
  bool LockedElsewhere = false;
  int LockBias = 0;
  QString ReservedKonto;
  int ReservedPosition = 0;
  QString NextKonto;
  bool ExtendedExists = false;
  bool ExtendedChanged = false;
  int LastStatus = 0;
  bool MailCleared = false;  // the last delete emptied the mail row
  // The last DoBtrOp was a positioning whose view told its bound controls of the record it
  // ended on, after its last read; they show the buffer as it is.
  bool ViewShown = false;

  // Callbacks of the window.
  std::function<void()> OnBeep;
  // A record was reached that another workstation holds (true) or this one could lock (false).
  std::function<void(bool lockedElsewhere)> OnLockChanged;

  static QChar KindLetter(int tab);
  static int TabOfKind(QChar kind);
  QChar Kind() const { return KindLetter(TabIndex); }
  TVAccess* View() const { return Views[size_t(TabIndex)]; }
  // Field names that differ by kind.
  static QString MailField(int tab) { return tab == 2 ? QStringLiteral("E-Mail") : QStringLiteral("EMail"); }

  // Called when the window is shown: lock bias by MultiUser, flags cleared, mode 11.
  void Reset();

  void SetKeyForOp(TVAccess& view, int opCode);
  // One operation on the active tab's view; the status.
  int DoBtrOp(int opCode);
  bool LockRecord(TVAccess& view);
  void UnlockRecord();
  // Save: called on Yes. True when a lock was held (the question was asked).
  bool CheckPendingEdit(const std::function<void()>& save);
  void DropReservedRecord(const QString& accountText);
  bool ShowExtendedAddressState(const QString& account);
  void EnsureMailRow(const QString& account);

  // Mode 13 unless the record is locked elsewhere; false then.
  bool StartEdit();
  // Mode 12 with the given proposed number (empty: the user types it); with MultiUser and a
  // number the record is inserted at once (mode 16).
  void StartNew(const QString& number);
  // The account field was left with this text; false when the mode fell back to browsing.
  bool AccountLeft(const QString& text);
  // Writes the record of modes 12, 13 and 16; false when nothing was written (the mode stays).
  // FixedPriceText: the fixed-price group as typed (the field holds only numbers); null: the
  // field's value.
  bool Save(bool customerMode = false, const QString& fixedPriceText = QString());
  void CancelEdit(const QString& accountText);
  // Deletes the shown record with its extension rows (and a supplier's access data).
  bool ConfirmDelete();
  // The hand-over by WindowKey: 1 found (opened for editing), 0 not found, -1 nothing to do.
  int OpenByWindowKey();
  // The customer of the page editor's document: true when found and opened for editing.
  bool OpenDocumentCustomer(const QString& account);
  // Supplier list click: the older customer number carried into UnsKuNr.
  void CarryOldCustomerNumber();

  // The search's exact hit: true when the record was found (and opened for editing).
  bool SearchEnter(int keyNumber, const QString& text);

  // Account-number allocation. The window's caption shows the scan's candidate; pending events
  // (never user input) are processed meanwhile. Kind: 0 customers, 1 suppliers, 2 staff.
  // The next number; "-1" when the customer counter refused one; empty when automatic
  // numbering failed (the user types the account).
  QString GetNextKonto(int kind);
  struct TCounterNumber {
    QString Number;  // empty: no counter file; "-1": refused
    bool Free = false;
    bool Failed = false;  // the counter stayed held by another workstation (or could not be written)
  };
  // Customer mode: takes the next number from the counter file all workstations share.
  TCounterNumber ReserveCounterNumber();
  // The counter file and the starting-value INI in the address directory.
  static QString CounterFileName();
  static QString CounterIniName();
  // Window creation in customer mode: a missing counter starts at the INI's NextNr + 1.
  static bool InitCounterFile();
  // New with the allocated number (mode 12; with MultiUser inserted at once, mode 16). A taken
  // number (another workstation inserted it meanwhile) moves on to the next one. The number;
  // "-1" leaves the mode at 11.
  QString StartNewNumbered();
  std::function<QString()> GetCaption;
  std::function<void(const QString&)> SetCaption;
  std::function<void()> ProcessPending;
  int CounterLockTimeoutMs = 5000;

  // The dialling command for a phone text: the command + the text's digits and '+' signs in
  // their order (+ a closing '"' when the command ends with one); empty without a command or
  // without digits.
  static QString DialCommandText(const QString& command, const QString& phone);
  // Line N (from 1) of a pasted text, trimmed; empty when missing.
  static QString ClipboardLine(const QString& text, int n);
  // The directory-program hand-over: "Name=Value" lines into the tab's fields (field -> value);
  // every field of the tab's list is named, missing names give empty values.
  static QList<QPair<QString, QString>> DirectoryFields(int tab, const QString& text);

  // Copies another address of the kind into the address being edited (source view positioned on
  // it): every field but the mail fields, the turnover and purchase volumes, the ILN (unique),
  // DebKonto, Anlage and Kre_ID; the account stays. The source's 'e' row fills ADRE's buffer
  // for the next save. False when the source's account is empty.
  bool CopyAddressFields(TVAccess& source, const QString& account);

  static QString TodayText();
  static QString RangeMessage(int tab);
  static bool InRange(int tab, const QString& text);

 private:
  // The mail row's look-up, made from the shown address where it is missing.
  void WriteMailRow(const QString& account);
  void Beep() {
    if (OnBeep) OnBeep();
  }
  int DeleteExtensionRows(const QString& account);
  bool AccountExists(TVAccess& v, QChar kind, qlonglong number);
  void ShowScanCaption(const QString& text, bool force);
  bool ScanCaptionDue() const;
  qint64 FLastCaption = -1;
};
