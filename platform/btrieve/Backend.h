#pragma once
// The storage behind the call layer. The call layer (Engine.cpp) owns the meaning of the
// operations: key values, positions, locks, transactions. A backend stores records and the
// ordered index entries of every key, and nothing else, so that another store (a server for
// several workstations) can take its place without touching the call layer.

#include "KeyCodec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace btrv {

// The change sequence numbers both backends keep start above every record id, so that one
// number space serves both.
inline constexpr int64_t kFirstChangedSeq = int64_t(1) << 32;

// What Create fixed about a file: the file specification the engine keeps and Stat returns.
struct TFileSpec {
  uint16_t recordLength = 0;
  uint16_t pageSize = 0;
  uint16_t fileFlags = 0;
  // The position the first record gets (Create's header bytes 6-9; 0 there means 1). Not part
  // of what Stat returns: those bytes hold the record count there.
  uint32_t firstRecordId = 1;
  std::vector<KeyDef> keys;
  std::vector<Acs> acs;
  bool VarRecs() const { return fileFlags & 0x0001; }
};

// One stored record. Sequence numbers order the duplicates of a key: a record gets its id as
// sequence number in every key when inserted, and a fresh, higher one in a key whose value an
// update changes, so that it goes to the end of its new duplicate set. Only the deviating
// numbers are stored (seqs empty: every key uses the id).
struct TRow {
  uint32_t id = 0;
  int64_t version = 0;  // grows with every update; a reader that saw another one meets a conflict
  std::string data;
  std::vector<int64_t> seqs;
  // Set by a read that found the record with its stored checksum and checked it (a store that
  // keeps none, or a record written before checksums, leaves it false).
  bool sumChecked = false;
  int64_t Seq(size_t key) const { return key < seqs.size() && seqs[key] ? seqs[key] : int64_t(id); }
};

// The index entry of a record in one key: normalised key bytes and sequence number (0 in a key
// without duplicates, where the key bytes alone are unique).
struct TEntry {
  std::string nk;
  int64_t seq = 0;
  uint32_t id = 0;
};

enum class TSeek {
  First, Last,
  Equal,                  // first entry with nk
  GreaterEq, Greater,     // by nk
  LessEq, Less,           // by nk; LessEq gives the last duplicate
  After, Before,          // strictly after / before (nk, seq)
  AtOrAfter, AtOrBefore,  // the entry (nk, seq) itself or the next one in that direction
};

// A forward or backward walk over one key (or physical order) for the extended operations.
class TScan {
 public:
  virtual ~TScan() = default;
  // 0 with the next entry and row, 9 at the end, another status on failure.
  virtual int Next(TEntry& entry, TRow& row) = 0;
};

class TBackendFile {
 public:
  virtual ~TBackendFile() = default;
  virtual const TFileSpec& Spec() const = 0;

  // Reads. key is a key number; physical order is a separate call.
  virtual int ReadById(uint32_t id, TRow& row) = 0;  // 0, 43 never existed, 82 deleted
  virtual int SeekKey(int key, TSeek how, const TEntry& at, TEntry& hit, TRow& row) = 0;  // 0, 4, 9
  virtual int SeekPhysical(TSeek how, uint32_t id, TRow& row) = 0;  // First, Last, After, Before, AtOrAfter
  virtual std::unique_ptr<TScan> Scan(int key, bool forward, const TEntry& from, bool inclusive) = 0;
  // Whether SeekKey and SeekPhysical with After or Before from the entry (or id) the previous
  // seek of that key and direction returned go on with that seek's own statement, one step and
  // no look-up, while nothing changed: then reading ahead of a walk saves nothing.
  virtual bool ContinuesWalks() const { return false; }
  virtual int Count(uint64_t& records) = 0;
  // Changes whenever the file may have changed since the last call that returned the same
  // value (a commit of any connection, a write of this one). Read-ahead is valid while it holds.
  virtual int ChangeStamp(uint64_t& stamp) = 0;
  // Whether ChangeStamp costs no more than a memory read (no statement, no round trip).
  virtual bool ChangeStampIsCheap() const { return false; }
  virtual int CountBefore(int key, const TEntry& at, uint64_t& rank) = 0;  // key -1: physical by at.id
  virtual int Nth(int key, uint64_t n, TEntry& hit, TRow& row) = 0;        // key -1: physical

  // Writes. A write call is one atomic unit: WriteBegin, then the changes, then WriteEnd(commit).
  // Inside a client's transaction a unit that fails leaves the transaction's records and key
  // entries as they were before it (the counter NextSeq draws from may have moved on).
  virtual int WriteBegin() = 0;
  virtual int WriteEnd(bool commit) = 0;
  virtual int NextSeq(int64_t& seq) = 0;
  // entries[k] is null for a key the record is left out of. The row's id is filled in.
  virtual int Insert(TRow& row, const std::vector<const TEntry*>& entries) = 0;  // 5 on duplicate
  virtual int Update(const TRow& row, const std::vector<const TEntry*>& oldEntries,
                     const std::vector<const TEntry*>& newEntries) = 0;
  virtual int Delete(uint32_t id, const std::vector<const TEntry*>& entries) = 0;

  // The client's transaction on this file. Its first write waits only briefly for another
  // writer of the file (85 at once rather than a long wait: two transactions that each hold a
  // file the other wants must not block each other). It ends through TBackend::EndTransaction.
  virtual int TransactionBegin() = 0;
  virtual bool InTransaction() const = 0;
  // Whether this connection holds the file's write lock for the client's transaction: until
  // the transaction ends nobody else changes the file, and ChangeStamp moves only with the
  // writes through this connection.
  virtual bool WriteLocked() const { return false; }
  virtual const std::string& Path() const = 0;
  // Whether the store's own check of the file (at an open after an unclean close) found the
  // index of key damaged.
  virtual bool KeyDamaged(int /*key*/) const { return false; }
  // Whether the index of key holds its entries in key order and one entry for each record (at
  // most one for a key that leaves null values out), seen in one state of the file: 0, 2 when
  // it does not, or the status of a read that failed. A store that keeps its indexes in order
  // itself answers 0.
  virtual int VerifyKey(int /*key*/) { return 0; }

  // A store may keep a read snapshot open between reads (one that always shows what a new one
  // would, see SqliteBackend.cpp). The caller serialises these with the other calls.
  // Whether one is held now.
  virtual bool ReadHeld() const { return false; }
  // Ends it at once.
  virtual void EndRead() {}
  // For the caller's idle release, every few tens of milliseconds: ends a snapshot no read used
  // since the last such call; true while one stays held.
  virtual bool ReleaseIdleRead() { return false; }
  // The held snapshot the last read was served from: a number of its own for each snapshot
  // begun, 0 when none is held.
  virtual uint64_t ReadSnapshot() const { return 0; }
  // Whether the write unit begun last took the file's write lock from that snapshot itself,
  // with no commit of any connection between (so every record read in it is as the file holds
  // it now); false once the unit ended.
  virtual bool WritesFromSnapshot(uint64_t /*snapshot*/) const { return false; }

  // A connection kept after its last position block closed, for the next open of the file in
  // this process (the store's own memory of the file, its map and its statements stay).
  virtual bool Parkable() const { return false; }
  virtual void Park() {}
  // Before it serves an open again: true when the path still names this file and its bytes
  // stayed as they were parked (anything else is as if the file had been closed: the
  // connection is dropped and the open makes a new one). Completes what an open completes.
  virtual bool Unpark() { return false; }
};

// The locks of one position block on one file: the open itself (shared, or exclusive) and its
// record locks. Every other holder conflicts, the other position blocks of this process as
// much as other processes and workstations; everything ends with the object and with the
// process that holds it.
class TFileLocks {
 public:
  virtual ~TFileLocks() = default;
  virtual bool CanLockRecords() const = 0;  // false: the lock store could only be read (81)
  virtual bool TryLockRecord(uint32_t id) = 0;  // false when held elsewhere (or the store failed)
  virtual void UnlockRecord(uint32_t id) = 0;
  virtual bool RecordLockedByOther(uint32_t id) = 0;
  // In a child after fork(): lets go of the parent's resources without using them.
  virtual void Abandon() = 0;
  // The record locks the store lost since the last call (its server restarted): they are no
  // longer held, and ids lists them. False when none were lost.
  virtual bool TakeLostLocks(std::vector<uint32_t>& ids) {
    (void)ids;
    return false;
  }
};

class TBackend {
 public:
  virtual ~TBackend() = default;
  // 0 when a data file may exist at path (Open goes on), 12 when it does not, 11 for a folder.
  virtual int Probe(const std::string& path) = 0;
  // The locks of a new position block. 0; 46 when no lock can be had at all; 88 when an
  // exclusive open holds the file or, exclusive, when anybody else has it open; 20 or 95 when
  // the store cannot be reached.
  virtual int OpenLocks(const std::string& path, bool exclusive, std::unique_ptr<TFileLocks>& locks) = 0;
  // replace: an existing file is replaced; otherwise 59 when it exists.
  virtual int Create(const std::string& path, const TFileSpec& spec, bool replace) = 0;
  // client: the caller's client identity; files of one client share what the store shares
  // per client (the server's connection and so its transaction).
  virtual int Open(const std::string& path, bool readOnly, const std::string& client,
                   std::unique_ptr<TBackendFile>& file) = 0;
  // Ends the client's transaction on every file it enlisted. A commit is all or nothing across
  // the files, also when the process dies in the middle of it; after a failed commit none of
  // the files keeps the transaction's changes.
  virtual int EndTransaction(const std::vector<TBackendFile*>& files, bool commit) = 0;

  // Whole files (BTRFILE). The caller holds the exclusive open locks of the paths that exist
  // and has ended its kept connections to them. 0, 12 when from does not exist, 59 when to does.
  virtual int RemoveFile(const std::string& path) = 0;
  virtual int RenameFile(const std::string& from, const std::string& to) = 0;
  // The names (without folder) of the data files in the folder dir.
  virtual int ListFiles(const std::string& dir, std::vector<std::string>& names) = 0;
};

// Tests only: a pause between the commits of the files of one transaction, so that a test can
// kill the process in that window.
void SetCommitPauseUsForTests(int us);
// Tests only: a multi-file commit of the local store ends the process (_exit) right after the
// given step (1 = the first commit record synced; then the decision, each other file's
// commit, the decision dropped), as a power cut there would stop it; 0 for none.
void SetCommitStopForTests(int step);

TBackend& SqliteBackend();

// The self-check's pass over a local data file written before records carried checksums: every
// record it held then that has no checksum yet gets it; a file made with checksums gets none
// (a record there without one is damaged). 0 with the number of records given one; the statuses of Open
// (12, 11, 30 for what is no data file of this engine), 46 when the file cannot be written,
// 88 when it is open exclusively, 85 when its writers keep it busy.
int AddMissingChecksums(const std::string& path, uint64_t& added);

// The self-check of a local data file: SQLite's integrity check, every record's checksum, and
// every key's index against the records (one entry per record, its key bytes, in order). 0 with
// one German line per damage found (naming the key and the record's position) in findings; the
// statuses of Open (12, 11, 30 for what is no data file of this engine) otherwise.
int CheckDataFile(const std::string& path, std::vector<std::string>& findings);

// The server store for a libpq connection string; names of data files are taken relative to
// dataRoot (empty: the whole path). One instance per pair, living as long as the process.
TBackend& PgBackend(const std::string& connection, const std::string& dataRoot);
// A connection string from a setting: reaches the server once. 0; else 20 with the German
// reason in message (not a connection string, a password written in it, the server not
// reachable or the login refused), naming the server, never the password.
int PgCheckConnection(const std::string& connection, std::string& message);
// How long a call dials a lost server connection again before it gives up with 95 (15 s; the
// tests shorten it).
void SetServerReconnectWaitMs(int ms);
// Statements sent to any server so far by this process (the benchmark's round-trip count).
uint64_t PgRoundTrips();
// The German message of the last failure to reach the server (names the server, never the
// password); empty when there was none.
std::string PgLastError();

}  // namespace btrv
