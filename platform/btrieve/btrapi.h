#ifndef SERVALO_BTRAPI_H
#define SERVALO_BTRAPI_H
/* The call interface of libwbtrv32.so: three entries with the classic Btrieve shape.
 * Every call returns a status; 0 is success. The position block is 128 bytes owned by the
 * caller; bytes 41-44 hold the physical position of the current record after every call that
 * positions.
 *
 * Guarantees and caveats
 * - Durability: a write that returned status 0 survives a crash of the process. Files use
 *   SQLite's WAL with synchronous=NORMAL, so a power cut or an OS crash can lose the last
 *   commits, never a file's consistency.
 * - Reads see every commit that returned before them, of any connection and any process, at
 *   once: the read transaction a local file keeps from read to read serves only while the
 *   file's wal-index shows no commit since it began, and ends after some tens of milliseconds
 *   without reads, so that it never holds back another process's checkpoint for long.
 * - Transactions (19/20/21) are atomic across every file the client wrote in them, also when
 *   the process dies or the power fails during End Transaction. A transaction that wrote one
 *   file is one SQLite transaction. One that wrote several is decided by the file with the
 *   most changes: each other file's "<file>-txn" names the deciding file (written and synced
 *   once, when that file first decides for it) and carries a hint (the ordinal, growing per
 *   file, handed out to this transaction there, and the boot it was handed out in); then the
 *   deciding file commits its part together with the decision, which holds the final state of
 *   every record, key entry and counter the transaction touched in the other files, and syncs
 *   its log; then each other file commits its part and takes its ordinal, unsynced. Whoever
 *   next takes a file's write lock (its open or its next write, in any process) and finds a
 *   hint above the file's ordinal, or a hint of another boot, takes every part the named
 *   deciding files hold for it above its ordinal, in ordinal order; a part whose ordinal the
 *   file has taken is never applied again. Why these syncs and no others: when only the
 *   process dies, everything it wrote is in the kernel's cache and reaches the disk in the
 *   end, so no sync is needed for atomicity; the hint is then exact. A power cut keeps of each
 *   file's log an unknown prefix of its commits (SQLite's synchronous=NORMAL), files apart
 *   from one another, and may take the hint, which is why a hint of another boot sends the
 *   writer to the deciding files. Hence the deciding file's log is synced before any other
 *   file commits (a part on the disk never lacks its decision); each other file's log is on
 *   the disk before the decision as far as it holds commits no synced decision holds (another
 *   process's write, a write of that file alone: the part in the decision builds on them; the
 *   file's "-txn" marks, for the boot, up to where its log is so covered); the pointer is on
 *   the disk before the first decision it leads to; a decision is kept until the logs of the
 *   files it served are synced (dropped in batches and at the close); and whoever completes a
 *   part syncs the decision it took it from first. A power cut can so lose the last
 *   transactions whole, never a part of one. Commit records of the earlier forms (written by
 *   earlier versions) are still completed. A program that keeps a file open and only reads it
 *   may see the file without a dead process's last transaction until someone opens or writes
 *   the file.
 * - Locks: record locks (biases 100-400) and exclusive opens hold across processes and die
 *   with their holder. A read with a lock bias returns the record as it is once locked. Inside
 *   a transaction, locks on records the transaction wrote stay until End or Abort (Unlock and a
 *   new single lock leave them), and the single lock is released there. A write inside a
 *   transaction that meets another transaction's file gets 85 at once, so two transactions
 *   wanting each other's files never wait for each other. A wait lock waits at most 60 seconds
 *   for a holder in another process, then gives 84; inside a transaction it waits no longer than
 *   that first write (20 ms), so two transactions wanting each other's records do not wait for
 *   each other either; against a holder in this process (another position block, another
 *   thread) it gives 84 at once.
 * - Damage: every record carries a checksum verified on every read; a record that fails it, or
 *   a record id outside 32 bits, gives status 2, and step walks only move on. Records written
 *   before checksums existed are read unchecked until they are next written or the self-check
 *   (btrvcheck <folder>) gives them theirs. Every keyed read compares the key entry it found
 *   with the key of the record it returns, and a walk checks that it moves on in key order and
 *   (local files) that it does not end before the file's record count while the file keeps
 *   still; the first open after a process died with the file open runs SQLite's quick check.
 *   On local files the first read over a key through a connection is preceded by one pass over
 *   the key's table (its key bytes only): entries out of order and more (or, for a key holding
 *   every record, fewer) entries than records are damage, so that a Get Equal on a freshly
 *   opened file never answers from a damaged index. The process remembers a sound pass while
 *   the file's bytes stay unchanged; damage done to a file while it is open is found by the
 *   walks above, not by a Get Equal alone.
 *   A key found damaged so gives status 2 on every read over it from then on (through the same
 *   connection, until the file is closed everywhere in the process); physical steps read on.
 *   btrvcheck checks every file below a folder (SQLite's integrity check, every checksum, every
 *   key against the records), names each damage and exits non-zero.
 * - Server restarts (server store): a call that finds its connection to the server ended dials
 *   again, with growing pauses, for at most 15 seconds; then it gives 95 (the engine keeps the
 *   German reason as its last server error), and the next call waits as long again, so that a
 *   caller that tries again does not spin. Outside a transaction the call then answers as if
 *   nothing happened: positions stay (the engine keeps them), open and exclusive-open locks are
 *   taken again, and record locks are gone, as the restart ended them (the position block no
 *   longer counts them as its own). Inside a transaction that has written, the restart took the
 *   transaction: every call of the client gives 95 until End (which commits nothing and gives
 *   95) or Abort, and the next transaction dials again. A write that returned 0 is on the
 *   server; one that returned 95 from End may or may not be.
 * - Local files only: no network folders. SQLite's WAL needs all its users on one host; several
 *   machines use the server backend instead.
 * - Closed files: the last 16 files a process closed stay connected there, as a last close
 *   leaves a file (its log copied into the data file as far as no other process holds it back,
 *   so that the data file alone is whole), and the next open of such a file takes the
 *   connection again only when the path still names that file and its bytes stayed as they
 *   were; otherwise, and at Stop or when the file is replaced here, the connection ends. A
 *   connection that outlived its file (deleted or replaced by another process) empties its
 *   own log when it ends and removes nothing by name.
 * - No fork() with open files: a child must not use or close the parent's connections (also
 *   those of closed files kept connected); the engine forgets them in the child, which opens
 *   its own files.
 * - Positions: Create takes the position of the file's first record from bytes 6-9 of its
 *   file header (0 there: 1; above 2^31 - 1 gives 22); positions go up from there and are never
 *   handed out twice. Stat returns the record count in those bytes.
 * - Paths: at most 255 bytes including the terminator; Windows-style relative paths are
 *   resolved, drive letters and UNC names give status 11. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BTR_POS_BLOCK_SIZE 128
#define BTR_POS_OFFSET 41         /* physical position of the current record in the position block */
#define BTR_CLIENT_ID_SIZE 16     /* 12 zero bytes, 2-character application id, 16-bit client number */
#define BTR_ACS_BLOCK_SIZE 265

__attribute__((visibility("default")))
int16_t BTRCALL(uint16_t op, void* posBlock, void* data, uint16_t* dataLen, void* keyBuf,
                uint8_t keyLen, int8_t keyNum);
__attribute__((visibility("default")))
int16_t BTRCALLID(uint16_t op, void* posBlock, void* data, uint16_t* dataLen, void* keyBuf,
                  uint8_t keyLen, int8_t keyNum, void* clientId);
/* Exists for binding by name; the engine never calls back. Returns 0. */
__attribute__((visibility("default")))
int16_t BTRCALLBACK(uint16_t action, uint16_t option, void* callbackFunction, void** previous,
                    void* userData, void** previousUserData, void* clientId);

/* The store of the files opened or created from now on: connection NULL or empty for the
   local files, else a libpq connection string of the database server, whose file names are
   taken relative to dataRoot. A server is reached once at once: 0, else 20 with the German
   reason (UTF-8, naming the server, never the password) in message, whose capacity
   *messageLength gives and which it sets to the length written. The store is switched in
   either case. */
__attribute__((visibility("default")))
int16_t BTRSTORAGE(const char* connection, const char* dataRoot, char* message, uint16_t* messageLength);

/* Whole data files of the current store, named as Open names them (Windows-style relative
   paths resolved, at most 255 bytes). A data file is more than its name: on the local store
   the database with its log ("-wal"), its index of the log ("-shm"), its commit record
   ("-txn") and its lock file ("-lock"); on the server its tables and its row in
   servalo_files. These calls move all of it at once, so that a log never stays behind to be
   applied to another file of the name later.
   - BTR_FILE_EXISTS: path. 0 when the file exists, 12 when not.
   - BTR_FILE_REMOVE: path. 0; 12 when it does not exist; 88 while any position block of any
     process has it open (nothing is removed then).
   - BTR_FILE_RENAME: path to other. 0; 12 when path does not exist; 59 when other exists; 88
     while any process has either open. The local file's log is copied into it first
     (checkpoint), so that the renamed file is whole by itself; on the server the tables and
     the row change their names in one transaction.
   - BTR_FILE_LIST: path is a folder and a pattern ("DATA\\BASE\\$Z_*.*", '*' and '?',
     without regard to case); list receives the matching file names (without folder), sorted,
     each ended by a zero byte, with the companions of local files left out. *listLength is
     the capacity of list on entry and the bytes the names need on return; 22 when they do
     not fit (nothing is written then).
   Caveats: a file's kept connections in this process (closed files stay connected, see
   above) end before it is removed or renamed. A file must not be removed or renamed while a
   transaction of this process has written it. */
enum {
  BTR_FILE_EXISTS = 0,
  BTR_FILE_REMOVE = 1,
  BTR_FILE_RENAME = 2,
  BTR_FILE_LIST = 3
};
__attribute__((visibility("default")))
int16_t BTRFILE(uint16_t op, const char* path, const char* other, char* list, uint32_t* listLength);

/* Operation codes and the lock biases added to them. */
enum {
  B_OPEN = 0,
  B_CLOSE = 1,
  B_INSERT = 2,
  B_UPDATE = 3,
  B_DELETE = 4,
  B_GET_EQUAL = 5,
  B_GET_NEXT = 6,
  B_GET_PREVIOUS = 7,
  B_GET_GREATER = 8,
  B_GET_GE = 9,
  B_GET_LESS = 10,
  B_GET_LE = 11,
  B_GET_FIRST = 12,
  B_GET_LAST = 13,
  B_CREATE = 14,
  B_STAT = 15,
  B_BEGIN_TRAN = 19,
  B_END_TRAN = 20,
  B_ABORT_TRAN = 21,
  B_GET_POSITION = 22,
  B_GET_DIRECT = 23,
  B_STEP_NEXT = 24,
  B_STOP = 25,
  B_VERSION = 26,
  B_UNLOCK = 27,
  B_STEP_FIRST = 33,
  B_STEP_LAST = 34,
  B_STEP_PREVIOUS = 35,
  B_GET_NEXT_EXTENDED = 36,
  B_GET_PREV_EXTENDED = 37,
  B_STEP_NEXT_EXTENDED = 38,
  B_STEP_PREV_EXTENDED = 39,
  B_GET_BY_PERCENTAGE = 44,
  B_FIND_PERCENTAGE = 45,
  B_UPDATE_CHUNK = 53,
  B_CONCURRENT_TRAN = 1000, /* added to B_BEGIN_TRAN */

  /* Lock biases, added to a reading operation. */
  B_SINGLE_WAIT_LOCK = 100,
  B_SINGLE_NOWAIT_LOCK = 200,
  B_MULTI_WAIT_LOCK = 300,
  B_MULTI_NOWAIT_LOCK = 400
};

/* Special key numbers. */
enum {
  B_KEY_PHYSICAL = -1,    /* physical order; Unlock: one multiple-record lock by position */
  B_KEY_READONLY = -2,    /* Open: read-only; Get Direct: chunk read; Unlock: all multiple locks */
  B_KEY_EXCLUSIVE = -4    /* Open: exclusive */
};

/* Chunk subfunctions of Get Direct/Chunk and Update Chunk. */
#define B_CHUNK_RANDOM 0x80000000u
#define B_CHUNK_RECTANGLE 0x80000002u
#define B_CHUNK_TRUNCATE 0x80000004u

/* Statuses. */
enum {
  B_NO_ERROR = 0,
  B_INVALID_OPERATION = 1,
  B_IO_ERROR = 2,
  B_FILE_NOT_OPEN = 3,
  B_KEY_VALUE_NOT_FOUND = 4,
  B_DUPLICATE_KEY_VALUE = 5,
  B_INVALID_KEY_NUMBER = 6,
  B_DIFFERENT_KEY_NUMBER = 7,
  B_INVALID_POSITIONING = 8,
  B_END_OF_FILE = 9,
  B_MODIFIABLE_KEY_VALUE = 10,
  B_INVALID_FILE_NAME = 11,
  B_FILE_NOT_FOUND = 12,
  B_DISK_FULL = 18,
  B_ENGINE_NOT_LOADED = 20,  /* the binding found no engine, or the database server cannot be reached */
  B_KEY_BUFFER_TOO_SHORT = 21,
  B_DATA_BUFFER_TOO_SHORT = 22,
  B_PAGE_SIZE_ERROR = 24,
  B_NUMBER_OF_KEYS = 26,
  B_INVALID_KEY_POSITION = 27,
  B_INVALID_RECORD_LENGTH = 28,
  B_INVALID_KEY_LENGTH = 29,
  B_NOT_A_DATA_FILE = 30,
  B_DIRECTORY_ERROR = 35,
  B_TRANSACTION_ERROR = 36,
  B_TRANSACTION_IS_ACTIVE = 37,
  B_END_ABORT_TRANSACTION_ERROR = 39,
  B_INVALID_RECORD_ADDRESS = 43,
  B_INCONSISTENT_KEY_FLAGS = 45,
  B_ACCESS_DENIED = 46,
  B_INVALID_ACS = 48,
  B_FILE_ALREADY_EXISTS = 59,
  B_REJECT_COUNT_REACHED = 60,
  B_INCORRECT_DESCRIPTOR = 62,
  B_FILTER_LIMIT_REACHED = 64,
  B_INCORRECT_FIELD_OFFSET = 65,
  B_CONFLICT = 80,
  B_LOCK_ERROR = 81,
  B_LOST_POSITION = 82,
  B_RECORD_IN_USE = 84,
  B_FILE_IN_USE = 85,
  B_INCOMPATIBLE_MODE = 88,
  B_INCOMPATIBLE_LOCK_TYPE = 93,
  B_SESSION_INVALID = 95,    /* the connection to the database server ended */
  B_CHUNK_OFFSET_TOO_BIG = 103
};

#ifdef __cplusplus
}
#endif

#endif
