// The table dataset over a record chain: walking, inserting, unlinking, moving and
// renumbering the records that their headers link by physical position.

#include "BTRVAPI32.h"
#include "BTRVBytes.h"
#include "BTRVTables.h"

#include <exception>
#include <unordered_set>

namespace btrv {

using namespace bytes;

// Decodes the link header at the front of a record: one mark byte, then the positions of the
// previous record, the record itself and the next one as 32-bit values at offsets 1, 5 and 9. The
// fields are packed without padding, so they are read by offset and not by casting the buffer to a
// struct. A link of 0 means there is no neighbour on that side.
TKettungHeader TKettungHeader::From(const uint8_t* p) {
  TKettungHeader h;
  h.KZ = char(p[0]);
  h.VOR = U32(p + 1);
  h.SELBST = U32(p + 5);
  h.NAECHST = U32(p + 9);
  return h;
}

// Writes the same offsets that From reads, so a From, a changed link and a To leave KZ and the
// other links as they were. PatchChainRecord depends on this.
void TKettungHeader::To(uint8_t* p) const {
  p[0] = uint8_t(KZ);
  PutU32(p + 1, VOR);
  PutU32(p + 5, SELBST);
  PutU32(p + 9, NAECHST);
}

// ---- the change bracket ----

int16_t TBTRVTable::BeginChainChange(bool& started) {
  uint8_t data[1] = {};
  uint8_t key[KeyBufferSize] = {};
  uint16_t len = 0;
  const int16_t s = CallBtrieveID(bBeginTransaction, FPositionBlock.data(), data, FClientIdentity, 0, key, len);
  // True only if this call opened the transaction. It goes back to EndChainChange, which then ends
  // that transaction and leaves one opened by the caller alone.
  started = s == 0;
  // 37: the caller's own transaction already holds the change. Any other refusal leaves no
  // bracket to roll a half-relinked chain back, so the change must not start.
  if (s != 0 && s != 37) return s;
  // The ends are kept because ChangeFirstOFS and ChangeLastOFS overwrite them during the change,
  // and a rollback in the file does not bring the members back.
  FSavedFirstOFS = FFirstOFS;
  FSavedLastOFS = FLastOFS;
  FPendingOfsEvents.clear();
  FChainChanging = true;
  return 0;
}

// Closes what BeginChainChange opened. The queued end-of-chain events go out after the transaction
// has ended, so handlers do not hear of ends that a rollback takes back.
void TBTRVTable::EndChainChange(bool started, bool commit) {
  FChainChanging = false;
  if (started) {
    uint8_t data[1] = {};
    uint8_t key[KeyBufferSize] = {};
    uint16_t len = 0;
    int16_t s = CallBtrieveID(commit ? bEndTransaction : bAbortTransaction, FPositionBlock.data(), data,
                              FClientIdentity, 0, key, len);
    // A commit that fails is handled like a rollback. Its status goes to FLastStatus, which is why
    // callers look at FLastStatus again after this call.
    if (commit && s != 0) {
      FLastStatus = s;
      commit = false;
    }
  }
  std::vector<std::pair<bool, uint32_t>> events;
  // The queue is moved to a local first, so a handler that starts another chain change cannot
  // alter the list being walked.
  events.swap(FPendingOfsEvents);
  if (started && !commit) {
    // Rolled back: the chain and its ends are as they were.
    FFirstOFS = FSavedFirstOFS;
    FLastOFS = FSavedLastOFS;
    return;
  }
  for (const auto& [first, ofs] : events) {
    const TOfsChangeEvent& e = first ? OnFirstOfsChanged : OnLastOfsChanged;
    if (e) e(int(ofs));
  }
}

// The member changes at once, so later steps of the same change see the new end; inside the
// bracket the event is queued for EndChainChange.
void TBTRVTable::ChangeFirstOFS(uint32_t ofs) {
  FFirstOFS = ofs;
  if (FChainChanging)
    FPendingOfsEvents.emplace_back(true, ofs);
  else if (OnFirstOfsChanged)
    OnFirstOfsChanged(int(ofs));
}

void TBTRVTable::ChangeLastOFS(uint32_t ofs) {
  FLastOFS = ofs;
  if (FChainChanging)
    FPendingOfsEvents.emplace_back(false, ofs);
  else if (OnLastOfsChanged)
    OnLastOfsChanged(int(ofs));
}

// ---- reading ----

int16_t TBTRVTable::ReadChainQuiet(uint32_t position, uint8_t* buffer) {
  // Reads the record at a physical position and makes its header the current one, without checking
  // the status. The old header is kept so that a failed read, or a record without its own
  // position, leaves the walk standing where it was.
  std::array<uint8_t, TKettungHeader::Size> kept = FChainHeader;
  ClearReadCache();
  std::memset(buffer, 0, FBufferSize);
  // The defaults go in first, so bytes that a short read does not fill hold default values and not
  // those of an earlier record.
  std::memcpy(buffer, FDefaultRecord.constData(), std::min<int>(FDefaultRecord.size(), FBufferSize));
  if (position == 0) {
    FLastStatus = 9;  // a link that points nowhere ends the walk
  } else {
    // Get Direct takes the wanted position from the first four bytes of the data buffer and then
    // overwrites them with the record.
    PutU32(buffer, position);
    uint16_t len = FRecordSize;
    Call(uint16_t(bGetDirect + FLockBias), buffer, len, FKeyNumber);
    // 22 says the data buffer was too short. With variable-length records that is expected, since
    // just the fixed part is asked for.
    if (FLastStatus == 22 && FFileFlags.Contains(VarRecs)) FLastStatus = 0;
    // After a failure the buffer may still begin with the position put there above, which would be
    // decoded as a mark and part of a link. Zeroing it makes SELBST 0, so the kept header is put
    // back below.
    if (FLastStatus != 0) std::memset(buffer, 0, TKettungHeader::Size);
  }
  std::memcpy(FChainHeader.data(), buffer, TKettungHeader::Size);
  if (TKettungHeader::From(FChainHeader.data()).SELBST == 0) FChainHeader = kept;
  return FLastStatus;
}

void TBTRVTable::ReadChainRecord(uint32_t position, uint8_t* buffer) {
  ReadChainQuiet(position, buffer);
  CheckStatus();
}

void TBTRVTable::KettungFirst(uint8_t* buffer) {
  if (FFirstOFS == 0) {
    FLastStatus = 9;
    return;
  }
  ReadChainRecord(FFirstOFS, buffer);
  if (FLastStatus == 0) StoreBookmark(buffer);
}

// Goes straight to the end if it is known. Otherwise it follows NAECHST to the end and remembers
// it through ChangeLastOFS, so that the next call needs no walk.
void TBTRVTable::KettungLast(uint8_t* buffer) {
  std::memset(buffer, 0, FBufferSize);
  if (FFirstOFS == 0) {
    FLastStatus = 9;
    return;
  }
  if (FLastOFS != 0) {
    ReadChainQuiet(FLastOFS, buffer);
  } else {
    // The walk starts at the record the table stands on, which is nearer to the end than the first
    // one; the first is read only if there is no current header.
    TKettungHeader h = ChainHeader();
    if (h.SELBST == 0) {
      ReadChainQuiet(FFirstOFS, buffer);
      h = ChainHeader();
    }
    // A record that points to itself or a ring must not hold the walk forever.
    uint64_t guard = 0;
    while (FLastStatus == 0 && h.NAECHST != 0 && h.NAECHST != h.SELBST && ++guard < 100000000) {
      ReadChainQuiet(h.NAECHST, buffer);
      h = ChainHeader();
    }
    // With links 10 to 20 to 0 the loop stops with the header of 20, and its SELBST, 20, becomes
    // the known end.
    if (FLastStatus == 0) ChangeLastOFS(h.SELBST);
  }
  CheckStatus();
  if (FLastStatus == 0) StoreBookmark(buffer);
}

// Steps from the header of the last record read, not from the buffer passed in. At the end NAECHST
// is 0, which ReadChainQuiet turns into status 9.
void TBTRVTable::KettungNext(uint8_t* buffer) {
  ReadChainRecord(ChainHeader().NAECHST, buffer);
  if (FLastStatus == 0) StoreBookmark(buffer);
}

void TBTRVTable::KettungPrior(uint8_t* buffer) {
  ReadChainRecord(ChainHeader().VOR, buffer);
  if (FLastStatus == 0) StoreBookmark(buffer);
}

// Turns the cursor mark and the current chain header into one step of the walk. Statuses 8, 9 and
// 43 after a step are reported as the end of the chain in that direction; other failures give
// grError.
TGetResult TBTRVTable::GetChainRecord(uint8_t* buffer, TGetMode mode) {
  switch (mode) {
    case gmCurrent:
      if (FCursorMark == cmAtBeginning)
        KettungFirst(buffer);
      else if (FCursorMark == cmAtEnd)
        KettungLast(buffer);
      else if (FTakeActiveBuffer && ActiveBuffer()) {
        std::memcpy(buffer, ActiveBuffer(), FBufferSize);
        FLastStatus = 0;
      } else if (FLastStatus != 9 && FLastStatus != 43) {
        ReadByPosition(GetPosition(), buffer);
      }
      FCursorMark = cmOnRecord;
      return FLastStatus == 0 ? grOK : grError;
    case gmNext:
      if (FCursorMark == cmAtBeginning) {
        KettungFirst(buffer);
      } else if (FCursorMark == cmAtEnd) {
        KettungLast(buffer);
        // Stepping on from the last record normally yields status 9 and so grEOF, but it still
        // finds a record that has been linked behind the remembered end.
        if (FLastStatus == 0) KettungNext(buffer);
      } else {
        KettungNext(buffer);
      }
      FCursorMark = cmOnRecord;
      FLastMoveForward = true;
      if (FLastStatus == 8 || FLastStatus == 9 || FLastStatus == 43) return grEOF;
      return FLastStatus == 0 ? grOK : grError;
    case gmPrior:
      if (FCursorMark == cmAtBeginning) {
        if (FLastStatus != 0) return grError;
        if (ChainHeader().VOR != 0) KettungPrior(buffer);
      } else if (FCursorMark == cmAtEnd) {
        KettungLast(buffer);
      } else if (ChainHeader().VOR != 0) {
        KettungPrior(buffer);
      } else {
        // The first record has no predecessor, so the status is set without a read, and the header
        // stays on that record.
        FLastStatus = 9;
      }
      FCursorMark = cmOnRecord;
      FLastMoveForward = false;
      if (FLastStatus == 8 || FLastStatus == 9 || FLastStatus == 43) return grBOF;
      return FLastStatus == 0 ? grOK : grError;
  }
  return grError;
}

// ---- changing ----

void TBTRVTable::NewRecordHeader() {
  // Keeps the header of the record last read as the anchor for PostKettung, before OnAddRecord can
  // run code that moves the buffer. A buffer too small for a header gives an all-zero anchor,
  // meaning no record was read.
  if (FDataBuffer.size() >= size_t(TKettungHeader::Size))
    std::memcpy(FInsertAnchor.data(), FDataBuffer.data(), TKettungHeader::Size);
  else
    FInsertAnchor.fill(0);
  Fire(OnAddRecord);
}

// Writes to the record the position block currently stands on, so the record must be the one just
// read or inserted. A read of another record in between would send the update to that one.
int16_t TBTRVTable::UpdateChainRecord(uint8_t* buffer) {
  if (FFileFlags.Contains(VarRecs)) {
    // Only the header: an Update of the fixed part would cut the variable part.
    uint8_t work[20 + TKettungHeader::Size] = {};
    // The 20 bytes in front describe one chunk at offset 0 with the length of the header; the
    // header bytes follow them.
    PutU32(work, 0x80000000u);
    PutU32(work + 4, 1);
    PutU32(work + 8, 0);
    PutU32(work + 12, TKettungHeader::Size);
    PutU32(work + 16, 0);
    std::memcpy(work + 20, buffer, TKettungHeader::Size);
    uint16_t len = sizeof(work);
    Call(bUpdateChunk, work, len, FKeyNumber);
  } else {
    uint16_t len = FRecordSize;
    Call(bUpdate, buffer, len, FKeyNumber);
  }
  // Keeps the current header in step with the file, so that a following step uses the links just
  // written.
  if (FLastStatus == 0) std::memcpy(FChainHeader.data(), buffer, TKettungHeader::Size);
  return FLastStatus;
}

// Changes one or both links of a record; a null pointer leaves that link as it is. The record is
// read afresh each time, which makes it current for the update and picks up links written earlier
// in the same change. FDataBuffer is overwritten, so callers must copy the headers they still need
// beforehand.
int16_t TBTRVTable::PatchChainRecord(uint32_t position, const uint32_t* vor, const uint32_t* naechst) {
  uint8_t* buffer = FDataBuffer.data();
  if (ReadChainQuiet(position, buffer) != 0) return FLastStatus;
  TKettungHeader h = TKettungHeader::From(buffer);
  if (h.SELBST == 0) h.SELBST = position;
  if (vor) h.VOR = *vor;
  if (naechst) h.NAECHST = *naechst;
  h.To(buffer);
  return UpdateChainRecord(buffer);
}

// Inserts the active record and links it to the anchor inside one change bracket. The position is
// known only after the insert, so the record is written a second time with its links, and then the
// neighbours are patched.
void TBTRVTable::PostKettung() {
  FInsertDropped = false;
  FChainChangeStatus = 0;
  bool ok = false;
  TKettungHeader anchor = FFirstOFS != 0 ? InsertAnchor() : TKettungHeader{};
  if (FChainOperation && FFirstOFS != 0 && anchor.SELBST == 0) {
    // No record was read before the new one was begun: the chain's end on the chosen side is
    // the anchor, so that a chain the table does not stand in is never cut off.
    const uint32_t end = FInsertKettungArt == iNext && FLastOFS != 0 ? FLastOFS : FFirstOFS;
    if (ReadChainQuiet(end, FDataBuffer.data()) != 0) {
      FChainChangeStatus = FLastStatus;
      CheckStatus();
      return;
    }
    anchor = TKettungHeader::From(FDataBuffer.data());
    if (anchor.SELBST == 0) anchor.SELBST = end;
  }
  // Copied out by value, since each PatchChainRecord below overwrites FDataBuffer.
  const uint32_t c = anchor.SELBST, cp = anchor.VOR, cn = anchor.NAECHST;
  if (OnRecordOK) OnRecordOK(ok, this);
  // ok starts as false, so the record is dropped unless a handler accepts it. The anchor is read
  // again to put the table back on it, and FInsertDropped keeps InsertKettung from reporting an
  // insert.
  if (!ok) {
    if (c != 0) ReadChainQuiet(c, FDataBuffer.data());
    FInsertDropped = true;
    return;
  }
  uint8_t* rec = ActiveBuffer();
  std::array<uint8_t, TKettungHeader::Size> given{};
  std::memcpy(given.data(), rec, TKettungHeader::Size);
  // The explicit operation writes the new record's header through its fields.
  TField* fieldVor = FChainOperation ? FindField(QStringLiteral("Vor")) : nullptr;
  TField* fieldNaechst = FChainOperation ? FindField(QStringLiteral("Naechst")) : nullptr;
  TField* fieldSelbst = FChainOperation ? FindField(QStringLiteral("Selbst")) : nullptr;
  // All three fields must exist; otherwise the links are written straight into the header bytes.
  const bool byFields = fieldVor && fieldNaechst && fieldSelbst;
  bool started = false;
  if (const int16_t refused = BeginChainChange(started); refused != 0) {
    FChainChangeStatus = FLastStatus = refused;
    CheckStatus();
    return;
  }
  FChainHeader.fill(0);
  uint16_t len = FDataLength;
  Call(bInsert, rec, len, FKeyNumber);
  uint32_t p = 0;
  std::exception_ptr failure;
  if (FLastStatus == 0) {
    std::memcpy(FChainHeader.data(), rec, TKettungHeader::Size);
    p = GetPosition();
    StoreBookmark(rec, p);
    TKettungHeader own = TKettungHeader::From(rec);
    own.SELBST = p;
    // Must run before any neighbour is patched, while the inserted record is still the current
    // one. An exception from a field is held back as status -1, so that the bracket is rolled back
    // before it is thrown on.
    auto updateOwn = [&](uint32_t vor, uint32_t naechst) -> int16_t {
      if (byFields) {
        try {
          fieldSelbst->SetAsInteger(int(p));
          fieldVor->SetAsInteger(int(vor));
          fieldNaechst->SetAsInteger(int(naechst));
        } catch (...) {
          failure = std::current_exception();
          return FLastStatus = -1;
        }
      } else {
        own.VOR = vor;
        own.NAECHST = naechst;
        own.To(rec);
      }
      return UpdateChainRecord(rec);
    };
    const bool empty = c == 0 && cp == 0 && cn == 0;
    if (FChainOperation && !empty) {
      if (FInsertKettungArt == iNext) {
        // After the anchor.
        if (updateOwn(c, cn) == 0 && PatchChainRecord(c, nullptr, &p) == 0) {
          if (cn != 0)
            PatchChainRecord(cn, &p, nullptr);
          else
            ChangeLastOFS(p);
        }
      } else if (updateOwn(cp, c) == 0 && PatchChainRecord(c, &p, nullptr) == 0) {
        // Before the anchor.
        if (cp != 0)
          PatchChainRecord(cp, nullptr, &p);
        else
          ChangeFirstOFS(p);
      }
    } else if (cp != 0 && cn != 0) {
      // Without an explicit operation the new record goes before the anchor if the anchor has a
      // successor, and behind it if the anchor is the last.
      if (updateOwn(cp, c) == 0 && PatchChainRecord(cp, nullptr, &p) == 0) PatchChainRecord(c, &p, nullptr);
    } else if (cp == 0 && cn != 0) {
      if (updateOwn(0, c) == 0) {
        ChangeFirstOFS(p);
        PatchChainRecord(c, &p, nullptr);
      }
    } else if (c != 0 || cp != 0) {
      if (updateOwn(c, 0) == 0) {
        ChangeLastOFS(p);
        PatchChainRecord(c, nullptr, &p);
      }
    } else if (updateOwn(0, 0) == 0) {
      ChangeLastOFS(p);
      ChangeFirstOFS(p);
    }
    // The patches moved the file position and the current header to the neighbours; this read puts
    // both back on the new record. If it fails, the insert is rolled back as well.
    if (FLastStatus == 0) ReadChainQuiet(p, FDataBuffer.data());
  }
  const int16_t status = FLastStatus;
  EndChainChange(started, status == 0);
  // Read again and not taken from status, because a failed commit shows up only in FLastStatus.
  FChainChangeStatus = FLastStatus;
  FChainNewPosition = FLastStatus == 0 ? p : 0;
  if (FLastStatus != 0) {
    std::memcpy(rec, given.data(), TKettungHeader::Size);  // the record stays as the form gave it
    if (failure) std::rethrow_exception(failure);
    CheckStatus();
  }
}

// Starts an insert if none is open and posts it as an explicit chain operation. Post returns no
// status, so PostKettung leaves the result in FChainChangeStatus and FChainNewPosition.
int16_t TBTRVTable::InsertKettung() {
  CheckActive();
  if (State() != dsInsert) {
    CheckBrowseMode();
    Append();
  }
  struct TRun {
    bool& Flag;
    // Lowers the flag even if Post throws; otherwise later ordinary posts would be linked as
    // explicit operations.
    ~TRun() { Flag = false; }
  } run{FChainOperation};
  FChainOperation = true;
  FChainChangeStatus = 0;
  Post();
  const int16_t status = FChainChangeStatus;
  // Lowered by hand as well, so that a handler of AfterInsertKettung already works without the
  // flag.
  FChainOperation = false;
  if (status == 0 && !FInsertDropped && AfterInsertKettung) AfterInsertKettung(int(FChainNewPosition));
  return status;
}

int16_t TBTRVTable::DeleteKettung() {
  CheckActive();
  CheckBrowseMode();
  uint32_t position = 0;
  // The position is taken before Delete, after which the active buffer may hold another record. It
  // is looked up behind the record's fixed part, with SELBST as the fallback.
  if (uint8_t* rec = ActiveBuffer()) {
    position = U32(rec + FRecordSize);
    if (position == 0) position = TKettungHeader::From(rec).SELBST;
  }
  struct TRun {
    bool& Flag;
    ~TRun() { Flag = false; }
  } run{FChainOperation};
  FChainOperation = true;
  FChainChangeStatus = 0;
  Delete();
  const int16_t status = FChainChangeStatus;
  FChainOperation = false;
  if (status == 0 && AfterDeleteKettung) AfterDeleteKettung(int(position));
  return status;
}

// Closes the gap left by a record whose header is d. If 20 is removed from between 10 and 30, 10
// gets NAECHST 30 and 30 gets VOR 10. An end moves only after the new end record has been written,
// and the outcome is left in FLastStatus.
void TBTRVTable::RelinkAfterDelete(const TKettungHeader& d) {
  if (d.VOR != 0 && d.NAECHST != 0) {
    if (PatchChainRecord(d.VOR, nullptr, &d.NAECHST) == 0) PatchChainRecord(d.NAECHST, &d.VOR, nullptr);
  } else if (d.NAECHST != 0) {
    const uint32_t zero = 0;
    if (PatchChainRecord(d.NAECHST, &zero, nullptr) == 0) ChangeFirstOFS(d.NAECHST);
  } else if (d.VOR != 0) {
    const uint32_t zero = 0;
    if (PatchChainRecord(d.VOR, nullptr, &zero) == 0) ChangeLastOFS(d.VOR);
  } else {
    ChangeFirstOFS(0);
    ChangeLastOFS(0);
    // The chain is now empty; a header left over would let the next step start from the deleted
    // record.
    FChainHeader.fill(0);
  }
}

// Takes record a out of the chain and links it in before record b. Errors are left in FLastStatus.
void TBTRVTable::KettungMove(uint32_t a, uint32_t b) {
  if (a == 0 || b == 0 || a == b || !FOpened) return;
  bool started = false;
  if (const int16_t refused = BeginChainChange(started); refused != 0) {
    FLastStatus = refused;  // kept for the caller; a move does not raise
    return;
  }
  auto finish = [&](bool commit) { EndChainChange(started, commit); };
  if (ReadChainQuiet(a, FDataBuffer.data()) != 0) return finish(false);
  const TKettungHeader ha = TKettungHeader::From(FDataBuffer.data());
  if (ReadChainQuiet(b, FDataBuffer.data()) != 0) return finish(false);
  const TKettungHeader hb = TKettungHeader::From(FDataBuffer.data());
  // A already stands directly before B, so there is nothing to write.
  if (hb.VOR == ha.SELBST) return finish(true);
  const uint32_t zero = 0;
  // Unlink A.
  int16_t s = 0;
  if (ha.VOR != 0) {
    s = PatchChainRecord(ha.VOR, nullptr, &ha.NAECHST);
  } else {
    s = PatchChainRecord(ha.NAECHST, &zero, nullptr);
    if (s == 0) ChangeFirstOFS(ha.NAECHST);
  }
  if (s == 0) {
    if (ha.NAECHST != 0) {
      s = PatchChainRecord(ha.NAECHST, &ha.VOR, nullptr);
    } else {
      s = PatchChainRecord(ha.VOR, nullptr, &zero);
      if (s == 0) ChangeLastOFS(ha.VOR);
    }
  }
  // Link A before B.
  if (s == 0 && hb.VOR != 0) s = PatchChainRecord(hb.VOR, nullptr, &a);
  if (s == 0) s = PatchChainRecord(b, &a, nullptr);
  if (s == 0) s = PatchChainRecord(a, &hb.VOR, &b);
  if (s == 0 && hb.VOR == 0) ChangeFirstOFS(a);
  if (s == 0) s = ReadChainQuiet(a, FDataBuffer.data());
  finish(s == 0);
  if (s != 0) FLastStatus = s;  // kept for the caller; a move does not raise
  CursorPosChanged();
}

// Does no numbering itself: it sets the request flag and hands back what GetRecordCount returns.
int TBTRVTable::RenumberKettung() {
  FRenumberRequest = true;
  return GetRecordCount();
}

// Walks the chain from the first record, gives each one its running number as ID and the number of
// its superior record as Parent, and corrects the known end and the record count.
void TBTRVTable::DoRenumber() {
  TBTRVField* idField = FBTRVFields.FindField(QStringLiteral("ID"));
  TBTRVField* parentField = FBTRVFields.FindField(QStringLiteral("Parent"));
  if (!idField || !parentField || FFirstOFS == 0) return;
  std::vector<uint8_t> buffer(FBufferSize, 0);
  ClearReadCache();
  FChainHeader.fill(0);
  // Offset 9 is NAECHST. A made-up header pointing to the first record lets the loop read it like
  // any other.
  PutU32(FChainHeader.data() + 9, FFirstOFS);
  int number = 0, los = 0, title = 0, parent = 0;
  uint32_t lastRead = 0, lastSelbst = 0;
  std::unordered_set<uint32_t> renumbered;
  bool started = false;
  if (const int16_t refused = BeginChainChange(started); refused != 0) {
    FLastStatus = refused;
    return;
  }
  // Compares byte by byte, lowest byte first: 300 in a two-byte field must be 2C 01. A field that
  // does not fit into the fixed part counts as holding its value, matching put, which leaves it
  // alone.
  auto holds = [&](const TBTRVField& f, int value) {
    if (f.Offset() + f.Size() > FRecordSize) return true;
    for (int i = 0; i < f.Size() && i < 8; ++i)
      if (buffer[f.Offset() + i] != uint8_t(uint64_t(int64_t(value)) >> (8 * i))) return false;
    return true;
  };
  auto put = [&](const TBTRVField& f, int value) {
    if (f.Offset() + f.Size() <= FRecordSize)
      for (int i = 0; i < f.Size() && i < 8; ++i) buffer[f.Offset() + i] = uint8_t(uint64_t(int64_t(value)) >> (8 * i));
  };
  FLastStatus = 0;
  while (ChainHeader().NAECHST != 0) {
    const uint32_t next = ChainHeader().NAECHST;
    // A record that points back (to itself or further up) ends the walk: the chain would
    // otherwise be renumbered forever.
    if (next == lastRead || !renumbered.insert(next).second) break;
    if (ReadChainQuiet(next, buffer.data()) != 0) break;
    lastRead = next;
    lastSelbst = ChainHeader().SELBST;
    ++number;
    // Example: marks A, L, T, P get the numbers 1 to 4 and the parents 0, 0, 2 and 3. A P directly
    // after the L would get 2, since L also sets title. An unlisted mark keeps the parent of the
    // record before it.
    switch (char(buffer[0])) {
      case 'A':
      case 'V': parent = 0; los = 0; title = 0; break;
      case 'L': parent = 0; los = number; title = number; break;
      case 'T': parent = los; title = number; break;
      case 'P':
      case 'X':
      case 'Z': parent = title != 0 ? title : los; break;
      default: break;
    }
    // A record that has its numbers already is not written again (a reload after a change of
    // prices only): fewer writes, and none that a lock elsewhere could refuse.
    if (holds(*idField, number) && holds(*parentField, parent)) continue;
    put(*idField, number);
    put(*parentField, parent);
    if (FFileFlags.Contains(VarRecs)) {
      // Only the fixed part; the variable part stays.
      std::vector<uint8_t> work(size_t(FRecordSize) + 20, 0);
      PutU32(&work[0], 0x80000000u);
      PutU32(&work[4], 1);
      PutU32(&work[12], FRecordSize);
      std::memcpy(&work[20], buffer.data(), FRecordSize);
      uint16_t len = uint16_t(work.size());
      Call(bUpdateChunk, work.data(), len, FKeyNumber);
    } else {
      uint16_t len = FRecordSize;
      Call(bUpdate, buffer.data(), len, FKeyNumber);
    }
    if (FLastStatus != 0) break;
  }
  // Status 9 is the normal end of a walk and a ring leaves status 0, so both count as complete;
  // another status rolls the numbers back.
  const bool complete = FLastStatus == 0 || FLastStatus == 9;
  if (complete) {
    FLastStatus = 0;
    if (lastSelbst != 0 && FLastOFS != lastSelbst) ChangeLastOFS(lastSelbst);
  }
  const int16_t status = FLastStatus;
  EndChainChange(started, complete);
  // The count found by the walk replaces the one in the statistics buffer, but only after the
  // change has been committed.
  if (complete && FLastStatus == 0 && FStatBuffer.size() >= 10)
    PutU32(reinterpret_cast<uint8_t*>(FStatBuffer.data()) + 6, uint32_t(number));
  if (status != 0) FLastStatus = status;
  CursorPosChanged();
}

}  // namespace btrv
