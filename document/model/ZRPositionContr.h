#pragma once
// The records a position owns in four other tables, keyed by the position's project, lot,
// title and position number and a sequence: its text as lines (table 3) and as rich text (4),
// its bill of materials (5) and its quantity take-off (6). TZRPositionContr deletes them, moves
// them to a position's new numbers and copies them from one position to another.
//
// Each call is one transaction (joining the caller's): a write that fails undoes the whole
// call, so a position's sub-records never end up split over two numbers or half copied. A
// message raised by a call is given to the message handler once.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TVAccess;

class TZRPositionContr {
 public:
  using TMessageHandler = std::function<void(const QString& text, bool error)>;

  // The controls on the files; nil is ignored.
  TVAccess* FKTBase() const { return FFkt; }
  void SetFKTBase(TVAccess* a) { if (a) FFkt = a; }
  TVAccess* PositionBase() const { return FPosition; }
  void SetPositionBase(TVAccess* a) { if (a) FPosition = a; }
  TVAccess* LangtextBase() const { return FTables[0]; }
  void SetLangtextBase(TVAccess* a) { if (a) FTables[0] = a; }
  TVAccess* RTFBase() const { return FTables[1]; }
  void SetRTFBase(TVAccess* a) { if (a) FTables[1] = a; }
  TVAccess* PartsBase() const { return FTables[2]; }
  void SetPartsBase(TVAccess* a) { if (a) FTables[2] = a; }
  TVAccess* MassenBase() const { return FTables[3]; }
  void SetMassenBase(TVAccess* a) { if (a) FTables[3] = a; }

  // Tables 3, 4, 5, 6 for the position the control Position holds; 0 or the failing status.
  int DeleteSubRecords(TVAccess& position);
  int DeleteTableSubRecords(int table, TVAccess& position);
  // Moves the sub-records filed under the old numbers to the numbers the position record
  // holds, in tables 4, 3, 5, 6. Mode 1: sequences 1, 2, ... become temporary ones; 0: the
  // temporary ones become 1, 2, ...; -1: in one step.
  int ChangePosNr(TVAccess& position, int mode, const QString& oldPosNr, const QString& oldTitleNr,
                  const QString& oldLotNr);
  int ChangeTablePosNr(int table, TVAccess& position, int mode, const QString& oldPosNr, const QString& oldTitleNr,
                       const QString& oldLotNr);
  // Copies the source position's sub-records in one table to the position the control holds.
  // A target that already has a bill of materials gets a message and nothing.
  int CopySub(int table, TVAccess& position, const QString& sourcePosNr, const QString& sourceTitleNr,
              const QString& sourceLotNr, const QString& sourceProjectNumber);
  // The same for each of the tables in turn, in one transaction, the position's numbers read
  // once; a table without lines of the source is no failure. 0 or the first failing status
  // (the tables before it are undone with it).
  int CopySubs(const std::vector<int>& tables, TVAccess& position, const QString& sourcePosNr,
               const QString& sourceTitleNr, const QString& sourceLotNr, const QString& sourceProjectNumber);

  // Every record of tables 3, 4, 5, 6 of the project that no element of the project holds the
  // numbers of (a stranded sub-record: it would become the texts, bill of materials or take-off
  // of whichever position takes that number next), as one German line each. positions is any
  // view of the chain file; its buffer and key are left elsewhere.
  QStringList CheckSubRecords(TVAccess& positions, const QString& project) const;

  // The status of the last insert of CopySub.
  int LastInsertStatus() const { return FInsertStatus; }

  // The temporary sequence of the n-th sub-record during a renumbering. It stays inside the
  // 2-byte sequence of the take-off lines however many a position has.
  static int TemporarySequence(int n) { return 990 + n; }

  void SetMessageHandler(TMessageHandler handler) { FHandler = std::move(handler); }
  QStringList Messages() const { return FMessages; }

 private:
  struct TTableInfo {
    TVAccess* Access;
    const char* Title;
    const char* Sequence;
    bool Kennung;
  };
  TTableInfo Info(int table) const;
  void Show(const QString& text, bool error);
  int InTransaction(const std::function<int()>& op);
  int DoDelete(int table, TVAccess& position);
  // The numbers of a move, read from the position and justified once for every table.
  struct TMoveNumbers;
  int DoChange(int table, const TMoveNumbers& m, int mode);
  struct TCopyNumbers;
  int DoCopy(int table, const TCopyNumbers& numbers);

  // The numbers of a sub-record table's key fields (kind, project, lot, title, number, sequence),
  // looked up once per layout of its control.
  struct TLineFields {
    const TVAccess* Access = nullptr;
    uint64_t Stamp = 0;
    std::array<int, 6> Numbers{};
  };
  const std::array<int, 6>& LineFields(int table) const;
  mutable TLineFields FLineFields[4];

  // Per sub-record table, the lines the last copy from it had (the page size its next copy
  // reads the lines after the first in).
  int FPageHint[4] = {1, 1, 1, 1};
  TVAccess* FFkt = nullptr;
  TVAccess* FPosition = nullptr;
  TVAccess* FTables[4] = {nullptr, nullptr, nullptr, nullptr};
  int FInsertStatus = 0;
  TMessageHandler FHandler;
  QStringList FMessages;
};
