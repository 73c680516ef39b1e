/*
 * Registers a second SQLite file layer that wraps the default one and holds log writes in memory
 * for a while. LogWriteVfs runs Register once to fill the method tables; Open then builds a TFile
 * with the real file laid out behind it and gives a buffer to logs only. Write appends to that
 * buffer, and HandOver empties it into the real file, either when Write meets a commit or a full
 * buffer or when another call needs the file to be current. Lock, shared-memory and mapping calls
 * go straight down and leave the buffer alone.
 */
#include "LogWriteVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace btrv {
namespace {

constexpr char kName[] = "servalo-log";
// Write recognises a frame header by this size alone: the log's own header has 32 bytes and a page
// at least 512, so neither is mistaken for one.
constexpr size_t kFrameHeader = 24;
// A transaction that spills more than this to the log before its commit writes it on.
constexpr size_t kMostGathered = size_t(4) << 20;
constexpr size_t kMostAtOnce = size_t(64) << 10;
constexpr size_t kKeptRoom = size_t(512) << 10;

// SQLite allocates this as raw bytes and runs no constructor, so Open must set every field, and
// the buffer is a pointer owned from Open to Close. base has to stay the first member, because Of
// casts SQLite's pointer directly to a TFile.
struct TFile {
  sqlite3_file base;
  sqlite3_file* real;    // SQLite's own file, in the room behind this one
  std::string* gathered;  // the log's writes not handed over yet (logs only)
  sqlite3_int64 at;       // where they go
  bool commitFrame;       // the frame header just gathered ends a commit
};

// Rounds the size up to a multiple of 8 so that the real file's structure starts aligned: 33 gives
// 40, and 40 stays 40.
constexpr int RealOffset() { return int((sizeof(TFile) + 7) & ~size_t(7)); }

// The default layer found at registration; null afterwards means that this layer is not available.
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;
sqlite3_io_methods gMethods;

TFile* Of(sqlite3_file* f) { return reinterpret_cast<TFile*>(f); }
const sqlite3_io_methods* Real(TFile* f) { return f->real->pMethods; }

// Callable for any file: without a buffer, or with an empty one, it does nothing and succeeds.
int HandOver(TFile* f) {
  if (!f->gathered || f->gathered->empty()) return SQLITE_OK;
  // SQLite's own layer takes at most 128 KB in one write
  int rc = SQLITE_OK;
  // A buffer of 150 KB goes out as 65536, 65536 and 22528 bytes, at offsets 0, 65536 and 131072
  // from f->at. The first failure ends the loop.
  for (size_t done = 0; done < f->gathered->size() && rc == SQLITE_OK; done += kMostAtOnce) {
    const size_t n = std::min(kMostAtOnce, f->gathered->size() - done);
    rc = Real(f)->xWrite(f->real, f->gathered->data() + done, int(n), f->at + sqlite3_int64(done));
  }
  // Runs after a failed write too, so a later call does not try these bytes again; the returned
  // code is the only report of the failure.
  f->gathered->clear();
  // the room of a large transaction goes back: a file kept open keeps no more than a commit's
  if (f->gathered->capacity() > kKeptRoom) std::string().swap(*f->gathered);
  f->commitFrame = false;
  return rc;
}

int Close(sqlite3_file* file) {
  TFile* f = Of(file);
  HandOver(f);  // only frames of a transaction that did not commit can be left here
  delete f->gathered;
  f->gathered = nullptr;
  return Real(f)->xClose(f->real);
}

int Read(sqlite3_file* file, void* to, int n, sqlite3_int64 off) {
  TFile* f = Of(file);
  if (const int rc = HandOver(f); rc != SQLITE_OK) return rc;
  return Real(f)->xRead(f->real, to, n, off);
}

// With 4096-byte pages, a header at offset 32 sets at to 32, its page follows at 56 and the next
// header at 4152, which is 32 + 4120. If that second header marks a commit, its page brings the
// buffer to 8240 bytes and all of it is handed over in one write.
int Write(sqlite3_file* file, const void* from, int n, sqlite3_int64 off) {
  TFile* f = Of(file);
  if (!f->gathered) return Real(f)->xWrite(f->real, from, n, off);
  // Taken before the hand-over below, which resets commitFrame; otherwise a commit page that does
  // not follow the buffer would stay in memory.
  const bool ending = f->commitFrame && size_t(n) != kFrameHeader;  // the commit's last page
  // The buffer describes one unbroken range starting at f->at, so a write elsewhere must empty it
  // before starting a new range.
  if (!f->gathered->empty() && off != f->at + sqlite3_int64(f->gathered->size())) {
    if (const int rc = HandOver(f); rc != SQLITE_OK) return rc;
  }
  if (f->gathered->empty()) f->at = off;
  f->gathered->append(static_cast<const char*>(from), size_t(n));
  if (size_t(n) == kFrameHeader) {
    // bytes 4-7 of a frame header: the file's size in pages after a commit, 0 inside one
    const unsigned char* h = static_cast<const unsigned char*>(from);
    f->commitFrame = (h[4] | h[5] | h[6] | h[7]) != 0;
    return f->gathered->size() >= kMostGathered ? HandOver(f) : SQLITE_OK;
  }
  if (ending || f->gathered->size() >= kMostGathered) return HandOver(f);
  return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  TFile* f = Of(file);
  // Gathered bytes must go first: written after the cut, they could make the file grow again.
  if (const int rc = HandOver(f); rc != SQLITE_OK) return rc;
  return Real(f)->xTruncate(f->real, size);
}

int Sync(sqlite3_file* file, int flags) {
  TFile* f = Of(file);
  // A sync covers only what the real file has received, so bytes still in memory would miss it.
  if (const int rc = HandOver(f); rc != SQLITE_OK) return rc;
  return Real(f)->xSync(f->real, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  TFile* f = Of(file);
  if (const int rc = HandOver(f); rc != SQLITE_OK) return rc;
  return Real(f)->xFileSize(f->real, size);
}

int Lock(sqlite3_file* file, int level) { return Real(Of(file))->xLock(Of(file)->real, level); }
int Unlock(sqlite3_file* file, int level) { return Real(Of(file))->xUnlock(Of(file)->real, level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(Of(file))->xCheckReservedLock(Of(file)->real, out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  TFile* f = Of(file);
  if (const int rc = HandOver(f); rc != SQLITE_OK) return rc;
  return Real(f)->xFileControl(f->real, op, arg);
}

int SectorSize(sqlite3_file* file) { return Real(Of(file))->xSectorSize(Of(file)->real); }
int DeviceCharacteristics(sqlite3_file* file) { return Real(Of(file))->xDeviceCharacteristics(Of(file)->real); }

// The method table offers version 3 whatever lies below, so each of these calls checks the real
// version first; an older table may not even contain the field tested next.
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  TFile* f = Of(file);
  if (Real(f)->iVersion < 2 || !Real(f)->xShmMap) return SQLITE_IOERR;
  return Real(f)->xShmMap(f->real, region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  TFile* f = Of(file);
  if (Real(f)->iVersion < 2 || !Real(f)->xShmLock) return SQLITE_IOERR;
  return Real(f)->xShmLock(f->real, offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
  TFile* f = Of(file);
  if (Real(f)->iVersion >= 2 && Real(f)->xShmBarrier) Real(f)->xShmBarrier(f->real);
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  TFile* f = Of(file);
  if (Real(f)->iVersion < 2 || !Real(f)->xShmUnmap) return SQLITE_OK;
  return Real(f)->xShmUnmap(f->real, deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 off, int n, void** out) {
  TFile* f = Of(file);
  // A null pointer with SQLITE_OK tells SQLite that no mapping is available, and it reads the page
  // through xRead instead.
  if (Real(f)->iVersion < 3 || !Real(f)->xFetch) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return Real(f)->xFetch(f->real, off, n, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 off, void* p) {
  TFile* f = Of(file);
  if (Real(f)->iVersion < 3 || !Real(f)->xUnfetch) return SQLITE_OK;
  return Real(f)->xUnfetch(f->real, off, p);
}

// The file layer underneath is whatever SQLite's default is when a file is opened (a layer
// put in as the default later, as the tests' watches do, sees our files too).
sqlite3_vfs* Below() {
  sqlite3_vfs* v = sqlite3_vfs_find(nullptr);
  // If this layer itself became the default, calling it here would recurse without end, so gReal
  // steps in.
  return v && v != &gVfs ? v : gReal;
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TFile* f = Of(file);
  sqlite3_vfs* below = Below();
  // SQLite allocated szOsFile bytes as fixed at registration. gReal fits, since that size was
  // computed from it.
  if (RealOffset() + below->szOsFile > gVfs.szOsFile) below = gReal;  // a layer too large for the room
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + RealOffset());
  f->gathered = nullptr;
  f->at = 0;
  f->commitFrame = false;
  // SQLite closes a file whose pMethods is set even when its open failed, so this stays null until
  // the layer below has succeeded.
  file->pMethods = nullptr;
  const int rc = below->xOpen(below, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK || !f->real->pMethods) {
    // Real() dereferences the real file's methods, so an open that reports success without them is
    // turned into an error.
    if (rc == SQLITE_OK) return SQLITE_CANTOPEN;
    return rc;
  }
  if (flags & SQLITE_OPEN_WAL) f->gathered = new (std::nothrow) std::string;  // none: straight through
  file->pMethods = &gMethods;
  return SQLITE_OK;
}

// Calls on file names go to the layer Open tries first; the library, random, sleep and clock calls
// further down use gReal.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return Below()->xDelete(Below(), name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return Below()->xAccess(Below(), name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return Below()->xFullPathname(Below(), name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return gReal->xDlOpen(gReal, name); }
void DlError(sqlite3_vfs*, int n, char* out) { gReal->xDlError(gReal, n, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return gReal->xDlSym(gReal, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { gReal->xDlClose(gReal, handle); }
int Randomness(sqlite3_vfs*, int n, char* out) { return gReal->xRandomness(gReal, n, out); }
int Sleep(sqlite3_vfs*, int us) { return gReal->xSleep(gReal, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return gReal->xCurrentTime(gReal, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return gReal->xGetLastError ? gReal->xGetLastError(gReal, n, out) : 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  if (gReal->iVersion >= 2 && gReal->xCurrentTimeInt64) return gReal->xCurrentTimeInt64(gReal, out);
  double days = 0;
  // Turns a day number into milliseconds: 2440587.5 days become 210866760000000.
  const int rc = gReal->xCurrentTime(gReal, &days);
  *out = sqlite3_int64(days * 86400000.0);
  return rc;
}

void Register() {
  gReal = sqlite3_vfs_find(nullptr);
  if (!gReal) return;
  std::memset(&gMethods, 0, sizeof gMethods);
  gMethods.iVersion = 3;
  gMethods.xClose = Close;
  gMethods.xRead = Read;
  gMethods.xWrite = Write;
  gMethods.xTruncate = Truncate;
  gMethods.xSync = Sync;
  gMethods.xFileSize = FileSize;
  gMethods.xLock = Lock;
  gMethods.xUnlock = Unlock;
  gMethods.xCheckReservedLock = CheckReservedLock;
  gMethods.xFileControl = FileControl;
  gMethods.xSectorSize = SectorSize;
  gMethods.xDeviceCharacteristics = DeviceCharacteristics;
  gMethods.xShmMap = ShmMap;
  gMethods.xShmLock = ShmLock;
  gMethods.xShmBarrier = ShmBarrier;
  gMethods.xShmUnmap = ShmUnmap;
  gMethods.xFetch = Fetch;
  gMethods.xUnfetch = Unfetch;
  std::memset(&gVfs, 0, sizeof gVfs);
  // Version 2 is the one that adds xCurrentTimeInt64, set below.
  gVfs.iVersion = 2;
  // room for SQLite's file and for a layer or two another part of the process puts above it
  gVfs.szOsFile = RealOffset() + gReal->szOsFile + 1024;
  gVfs.mxPathname = gReal->mxPathname;
  gVfs.zName = kName;
  gVfs.xOpen = Open;
  gVfs.xDelete = Delete;
  gVfs.xAccess = Access;
  gVfs.xFullPathname = FullPathname;
  gVfs.xDlOpen = DlOpen;
  gVfs.xDlError = DlError;
  gVfs.xDlSym = DlSym;
  gVfs.xDlClose = DlClose;
  gVfs.xRandomness = Randomness;
  gVfs.xSleep = Sleep;
  gVfs.xCurrentTime = CurrentTime;
  gVfs.xGetLastError = GetLastError;
  gVfs.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 0 keeps SQLite's default layer as it is. A failed registration clears gReal, which
  // LogWriteVfs reads as unavailable.
  if (sqlite3_vfs_register(&gVfs, 0) != SQLITE_OK) gReal = nullptr;
}

}  // namespace

// Concurrent first callers wait until Register has finished. The outcome is final for the process:
// a failed registration is not tried again.
const char* LogWriteVfs() {
  static std::once_flag once;
  std::call_once(once, Register);
  return gReal ? kName : nullptr;  // nullptr: SQLite's default
}

}  // namespace btrv
