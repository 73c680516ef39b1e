#pragma once
// Linking elements into the document chain of KZ_LTP_1.DAT, unlinking them, and shifting the
// numbers of the positions after an inserted, deleted or renumbered position. This is the only
// code that changes the chain links; the band base drives it through TZRChainBand.
//
// Every operation is one engine transaction (joining one the caller has open) that first locks
// the document's head record: two workstations on one document take turns, two on different
// documents never refuse each other for the head. A failure or a crash part way leaves the
// document as it was, and another workstation never sees half a relink or a renumbering's
// raised ART. A write that meets another workstation (80, 84, 85) aborts, waits 50-200 ms and
// tries again, up to 20 times, then answers with its status and a German message; nothing is
// changed then. Messages raised inside an operation are shown once
// each after it ended, so no message box keeps the files held.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>

class TVAccess;

// What the chain operations need of a band (implemented by the band base).
class TZRChainBand {
 public:
  virtual ~TZRChainBand() = default;
  // The band's record position, 0 while its record is not stored.
  virtual int32_t RecordPosition() const = 0;
  virtual void SetRecordPosition(int32_t position) = 0;
  // The band's control on KZ_LTP_1.DAT (view POS_Table).
  virtual TVAccess& Control() = 0;
  // The document's project number (the head's KEY).
  virtual QString ProjectNumber() const = 0;
  virtual void SetLastStatus(int status) = 0;
  virtual bool Renumbering() const = 0;
  virtual void SetRenumbering(bool on) = 0;
  virtual bool RenumberingUp() const = 0;
  virtual void SetRenumberingUp(bool on) = 0;
  virtual void SetModified(bool on) = 0;
  virtual void DetachExitHandler() = 0;
  // The page's element whose band was left last (0 when none), the head's ERSTEPOS.
  virtual int32_t CurrentPos() const = 0;
  virtual int32_t GetErstePos() = 0;
  virtual int SetErstePos(int32_t position) = 0;
  // The document's head record locked for the operation, inside its transaction: only that one
  // record, so that workstations on other documents go on while a second one on this document
  // waits (84, tried again like any busy answer). The transaction's end lets the lock go.
  // 0, or the status; a head not stored yet has nothing to lock.
  virtual int LockHead() { return 0; }
  // After the operation's transaction ended with status (0: committed): the lock the window
  // keeps on the head while the document is open is taken again.
  virtual void HeadTransactionEnded(int /*status*/) {}
  // Hooks. A status other than 0 ends the operation and undoes it.
  // Fills the control's (cleared) buffer with the new record.
  virtual int InitRecord() = 0;
  virtual int LoadData() = 0;
  // Mode 0: the first pass of a renumbering (temporary sequences), 1: the second.
  virtual int RenumberSubRecords(const QString& lot, const QString& title, int mode, const QString& oldNumber) = 0;
  // After the operation committed.
  virtual void RefreshNumbers() = 0;
};

class TZRChainOps {
 public:
  using TMessageHandler = std::function<void(const QString&)>;

  explicit TZRChainOps(TZRChainBand& band);

  // Inserts the band's new record after the page's CurrentPos, or in front when there is none;
  // 0 when inserted, 99 when it has no number, else the engine status.
  int InsertRecord();
  // Unlinks and deletes the band's record; 0 or the status.
  int DeleteRecord();
  // Direction 0 up, 1 down, from StartPos onward within its lot and title; the base number is
  // the POSNR in the control's buffer. Inside an operation (or a transaction of its own).
  int RenumberPositions(int direction, int32_t startPos);
  // The band's save: a pending upward renumbering after a changed number.
  int Save();

  // The number the Index-th renumbered position receives (step TOpenDocument::PosAbStand(), or
  // the one given: 100 tens from the base, 99 ones from the base).
  static QString NextNumber(int direction, const QString& number, int index, const QString& baseNumber);
  static QString NextNumber(int direction, const QString& number, int index, const QString& baseNumber, int step);
  static bool HasLetters(const QString& text);
  // Whether a lot (L), title (T) or position (P) number is used in the project; other kinds true.
  bool NumberExists(QChar kind, const QString& project, const QString& lot, const QString& title,
                    const QString& number);

  // Where messages go (default: nowhere but Messages()).
  void SetMessageHandler(TMessageHandler handler) { FHandler = std::move(handler); }
  // The messages shown by the last operation.
  QStringList Messages() const { return FShown; }

  static QString BusyMessage(int status);
  static constexpr int kMaxAttempts = 20;

 private:
  int Run(const std::function<int()>& op, bool refresh);
  int DoInsert();
  int DoDelete();
  int DoRenumber(int direction, int32_t startPos);
  int32_t TrueFirst();
  int ReadAt(int32_t position);
  void Raise(const QString& message);

  TZRChainBand& B;
  TMessageHandler FHandler;
  QStringList FPending;
  QStringList FShown;
};
