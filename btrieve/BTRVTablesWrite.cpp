// The table dataset: posting, deleting and cancelling, record locks, and the blob streams
// through which long field values are read and written.

#include "BTRVBytes.h"
#include "BTRVTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>

namespace btrv {

using namespace bytes;

namespace {

// A post whose fixed part and blob bytes together stay below this size goes out as one record in
// WriteWithBlobs. At or above it, WriteWithChunks writes the fixed part first and then each value
// in pieces. The streams also use it as the size of their request buffer, so a larger value takes
// several engine calls.
constexpr int kWriteLimit = 16384;
// First words of a chunk request: this one addresses pieces by their offset in the record, the
// next one cuts the record to a given length.
constexpr uint32_t kChunkRandom = 0x80000000u;
constexpr uint32_t kChunkTruncate = 0x80000004u;

// These types keep an 8-byte descriptor in the fixed part, length then offset, and their bytes lie
// elsewhere in the record. The variable types instead hold a 2-byte length followed directly by
// the value.
bool IsDirectBlob(TBTRVDataType t) { return t == btBLOB || t == btMemo; }

}  // namespace

// ---- streams ----

int64_t TStream::Size() {
  int64_t p = Seek(0, 1);
  int64_t s = Seek(0, 2);
  Seek(p, 0);
  return s;
}

// A count of 0 means the whole source from its start; another count copies from where the source
// stands. The result can be smaller than asked, since a source that runs out or a short write ends
// the loop.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.Seek(0, 0);
    count = source.Size();
  }
  std::vector<char> buffer(65536);
  int64_t done = 0;
  while (done < count) {
    int64_t n = source.Read(buffer.data(), std::min<int64_t>(count - done, int64_t(buffer.size())));
    if (n <= 0) break;
    int64_t w = Write(buffer.data(), n);
    done += w;
    if (w < n) break;
  }
  return done;
}

QByteArray TStream::ReadAll() {
  QByteArray out;
  Seek(0, 0);
  std::vector<char> buffer(65536);
  for (;;) {
    int64_t n = Read(buffer.data(), int64_t(buffer.size()));
    if (n <= 0) break;
    out.append(buffer.data(), int(n));
  }
  return out;
}

// With 10 bytes held and the position at 8, a request for 5 returns 2. A position past the end
// gives a negative remainder, which the clamp turns into 0. The inner max keeps the upper bound
// from falling below the lower one, which std::clamp does not permit.
int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  int64_t n = std::clamp<int64_t>(FData.size() - FPosition, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, FData.constData() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (FPosition + count > FData.size()) FData.resize(FPosition + count);
  std::memcpy(FData.data() + FPosition, buffer, size_t(count));
  FPosition += count;
  return count;
}

// An origin other than 0 or 1 counts from the end. The position may lie beyond the data but not
// before it.
int64_t TMemoryStream::Seek(int64_t offset, int origin) {
  switch (origin) {
    case 0: FPosition = offset; break;
    case 1: FPosition += offset; break;
    default: FPosition = FData.size() + offset; break;
  }
  if (FPosition < 0) FPosition = 0;
  return FPosition;
}

// Shrinking pulls the position back to the new end.
void TMemoryStream::SetSize(int64_t size) {
  FData.resize(std::max<int64_t>(size, 0));
  if (FPosition > FData.size()) FPosition = FData.size();
}

// Opening for reading and writing creates a missing file in either case; the create flag
// additionally empties an existing one.
TFileStream::TFileStream(const QString& fileName, bool create) : FFile(std::make_unique<QFile>(fileName)) {
  QIODevice::OpenMode mode = QIODevice::ReadWrite;
  if (create) mode |= QIODevice::Truncate;
  if (!FFile->open(mode))
    throw EBTRVException(QStringLiteral("Cannot open file \"") + fileName + QStringLiteral("\". ") + FFile->errorString());
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::Size() { return FFile->size(); }

QString TFileStream::FileName() const { return FFile->fileName(); }

// Qt reports an error as -1. Turning it into 0 lets the copy loops treat failure like the end of
// the data.
int64_t TFileStream::Read(void* buffer, int64_t count) {
  return std::max<int64_t>(FFile->read(static_cast<char*>(buffer), count), 0);
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  return std::max<int64_t>(FFile->write(static_cast<const char*>(buffer), count), 0);
}

int64_t TFileStream::Seek(int64_t offset, int origin) {
  int64_t p = origin == 0 ? offset : origin == 1 ? FFile->pos() + offset : FFile->size() + offset;
  FFile->seek(std::max<int64_t>(p, 0));
  return FFile->pos();
}

void TFileStream::SetSize(int64_t size) { FFile->resize(std::max<int64_t>(size, 0)); }

// The name is taken and the file closed before removal, because Windows refuses to delete a file
// that is still open.
TTemporaryStream::~TTemporaryStream() {
  QString name = FFile->fileName();
  FFile->close();
  QFile::remove(name);
}

// ---- blob streams ----

TBTRVBlobStream::TBTRVBlobStream(TField* field, bool registerIt, bool writable)
    : FField(field), FTable(field ? dynamic_cast<TBTRVTable*>(field->DataSet()) : nullptr), FWritable(writable) {
  if (!FTable) throw EBTRVException(QStringLiteral("Blob stream on a field without a table"));
  if (registerIt) {
    FEntry = FTable->BlobEntry(field, true);
    FEntry->Active = this;
  }
}

TBTRVBlobStream::~TBTRVBlobStream() {
  // Another stream may have registered on the same entry since; its registration must survive this
  // destructor.
  if (FEntry && FEntry->Active == this) FEntry->Active = nullptr;
}

const TBTRVField& TBTRVBlobStream::Definition() const { return FTable->BTRVFieldOf(FField); }

uint8_t* TBTRVBlobStream::RecordBuffer() const { return FTable->BlobRecordBuffer(); }

TBTRVDirectBlobStream::TBTRVDirectBlobStream(TField* field, bool registerIt, bool writable)
    : TBTRVBlobStream(field, registerIt, writable), FOffset(Definition().Offset()) {}

// Null means either that the indicator byte just before the field is 1 or that the stored length
// is 0. Without a record buffer the field counts as null too.
bool TBTRVDirectBlobStream::FieldIsNull() const {
  const uint8_t* rec = RecordBuffer();
  if (!rec) return true;
  const TBTRVField& f = Definition();
  if (f.TrueNull() && f.Offset() >= 1 && rec[f.Offset() - 1] == 1) return true;
  return ContentLength() == 0;
}

uint32_t TBTRVDirectBlobStream::ContentLength() const {
  const uint8_t* rec = RecordBuffer();
  // The whole 8-byte descriptor must fit in the record, otherwise the field reads as empty.
  if (!rec || FOffset + 8 > FTable->RecordSize()) return 0;
  return U32(rec + FOffset);
}

void TBTRVDirectBlobStream::SetContentLength(uint32_t length) {
  uint8_t* rec = RecordBuffer();
  if (rec && FOffset + 8 <= FTable->RecordSize()) PutU32(rec + FOffset, length);
}

uint32_t TBTRVDirectBlobStream::ContentStart() const {
  const uint8_t* rec = RecordBuffer();
  if (!rec || FOffset + 8 > FTable->RecordSize()) return 0;
  return U32(rec + FOffset + 4);
}

void TBTRVDirectBlobStream::SetContentOffset(uint32_t offset) {
  uint8_t* rec = RecordBuffer();
  if (rec && FOffset + 8 <= FTable->RecordSize()) PutU32(rec + FOffset + 4, offset);
}

// Fetches the content from the engine in chunks, addressed by the record's own position and not by
// the engine's current record. The descriptor in the record buffer supplies length and start, so
// the request is cut to what remains behind FPosition.
int64_t TBTRVDirectBlobStream::Read(void* buffer, int64_t count) {
  uint8_t* rec = RecordBuffer();
  if (!rec || count <= 0) return 0;
  count = std::min<int64_t>(count, int64_t(ContentLength()) - FPosition);
  if (count <= 0) return 0;
  // The record's physical position is kept in the buffer directly behind the record bytes.
  const uint32_t position = U32(rec + FTable->RecordSize());
  const uint32_t current = FTable->GetPosition();
  std::vector<uint8_t> work(kWriteLimit, 0);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const uint32_t length = uint32_t(std::min<int64_t>(kWriteLimit, count - done));
    // The reply overwrites the request in the same buffer, so all 24 request bytes are built anew
    // on each pass: position, request kind, one chunk, then its offset, length and a zero word.
    PutU32(&work[0], position);
    PutU32(&work[4], kChunkRandom);
    PutU32(&work[8], 1);
    PutU32(&work[12], uint32_t(ContentStart() + FPosition));
    PutU32(&work[16], length);
    PutU32(&work[20], 0);
    uint16_t len = uint16_t(kWriteLimit);
    int16_t s = FTable->EngineCall(bGetDirect, work.data(), len, -2);
    FTable->CheckStatus();
    if (s != 0) break;
    const int64_t got = std::min<int64_t>(len, length);
    if (got <= 0) break;
    std::memcpy(out + done, work.data(), size_t(got));
    done += got;
    FPosition += got;
  }
  // The chunk reads moved the engine; put it back on the table's record.
  if (current != 0 && current != position) {
    uint8_t data[4];
    // Four bytes hold the position but normally not a record, so status 22, data buffer too short,
    // is expected here: the engine has moved even though the data did not fit. It is therefore
    // cleared like a success.
    PutU32(data, current);
    uint16_t len = 4;
    int16_t s = FTable->EngineCall(bGetDirect, data, len, FTable->KeyNumber());
    if (s != 0 && s != 22) FTable->CheckStatus();
    else FTable->SetLastStatus(0);
  }
  return done;
}

// Each call updates two chunks of the engine's current record together: the field's header and a
// piece of content. The stored length thus grows along with the bytes it describes. The caller
// must have the engine on the right record beforehand.
int64_t TBTRVDirectBlobStream::Write(const void* buffer, int64_t count) {
  uint8_t* rec = RecordBuffer();
  if (!rec || count <= 0) return 0;
  const int header = HeaderLength();
  // The request takes 8 bytes for its kind and chunk count plus 12 for each of two chunks, 32 in
  // all, followed by the header itself. An 8-byte descriptor makes that 40 and leaves 16344 bytes
  // for content; a 2-byte length makes it 34 and leaves 16350.
  const int overhead = header == 8 ? 40 : 34;
  const int64_t piece = kWriteLimit - overhead;
  const auto* in = static_cast<const uint8_t*>(buffer);
  std::vector<uint8_t> work(kWriteLimit, 0);
  int64_t done = 0;
  while (done < count) {
    int64_t n = std::min<int64_t>(piece, count - done);
    n = std::min<int64_t>(n, int64_t(MaxContent()) - FPosition);
    if (n <= 0) break;
    const uint32_t newLength = uint32_t(std::max<int64_t>(ContentLength(), FPosition + n));
    // The length goes into the record buffer first because the header chunk below is copied from
    // there. The maximum in the line above keeps a write in the middle from shortening the value.
    SetContentLength(newLength);
    PutU32(&work[0], kChunkRandom);
    PutU32(&work[4], 2);
    PutU32(&work[8], FOffset);
    PutU32(&work[12], uint32_t(header));
    PutU32(&work[16], 0);
    PutU32(&work[20], uint32_t(ContentStart() + FPosition));
    PutU32(&work[24], uint32_t(n));
    PutU32(&work[28], 0);
    std::memcpy(&work[32], rec + FOffset, header);
    std::memcpy(&work[32 + header], in + done, size_t(n));
    uint16_t len = uint16_t(n + overhead);
    int16_t s = FTable->EngineCall(bUpdateChunk, work.data(), len, -2);
    FTable->CheckStatus();
    if (s != 0) break;
    done += n;
    FPosition += n;
  }
  return done;
}

int64_t TBTRVDirectBlobStream::WriteZeros(int64_t count) {
  std::vector<uint8_t> zeros(8192, 0);
  int64_t done = 0;
  while (done < count) {
    int64_t n = Write(zeros.data(), std::min<int64_t>(8192, count - done));
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Shrinking changes just the length in the record buffer and makes no engine call. Growing writes
// zeros from the old end on and then restores the position.
void TBTRVDirectBlobStream::SetSize(int64_t size) {
  size = std::max<int64_t>(size, 0);
  int64_t length = ContentLength();
  if (size <= length) {
    SetContentLength(uint32_t(size));
    if (FPosition > size) FPosition = size;
    return;
  }
  int64_t keep = FPosition;
  FPosition = length;
  WriteZeros(size - length);
  FPosition = std::min(keep, size);
}

int64_t TBTRVDirectBlobStream::Seek(int64_t offset, int origin) {
  const bool isNull = FieldIsNull();
  switch (origin) {
    case 0: FPosition = offset; break;
    case 1: FPosition += offset; break;
    case 2: FPosition = isNull ? offset : int64_t(ContentLength()) - offset; break;
    default:
      throw EBTRVException(QStringLiteral("Wrong origin passed to ") + QString::fromLatin1(SeekName()) +
                           QStringLiteral(".Seek"));
  }
  if (FPosition < 0) FPosition = 0;
  // Seeking past the end of a writable stream fills the gap: with 100 bytes stored, a seek to 150
  // writes 50 zeros and stands at 150. A null field is not extended, nor is a stream opened for
  // reading.
  if (!isNull && FPosition > int64_t(ContentLength()) && FWritable) {
    int64_t p = FPosition;
    SetSize(p);
    FPosition = p;
  }
  return FPosition;
}

TBTRVLVARStream::TBTRVLVARStream(TField* field, bool registerIt, bool writable)
    : TBTRVDirectBlobStream(field, registerIt, writable) {}

uint32_t TBTRVLVARStream::ContentLength() const {
  const uint8_t* rec = RecordBuffer();
  if (!rec || FOffset + 2 > FTable->RecordSize()) return 0;
  // The stored length is capped at what the field can hold, so a damaged length word cannot lead a
  // read beyond the field.
  return std::min<uint32_t>(U16(rec + FOffset), MaxContent());
}

void TBTRVLVARStream::SetContentLength(uint32_t length) {
  uint8_t* rec = RecordBuffer();
  if (rec && FOffset + 2 <= FTable->RecordSize()) PutU16(rec + FOffset, uint16_t(length));
}

// The content follows its length word, so the start is computed and there is no stored offset to
// consult.
uint32_t TBTRVLVARStream::ContentStart() const { return uint32_t(FOffset) + 2; }

uint32_t TBTRVLVARStream::MaxContent() const {
  int size = Definition().Size();
  // Two bytes go to the length and two to the closing zeros: a field of size 260 holds at most 256
  // bytes.
  return uint32_t(std::max(size - 4, 0));
}

void TBTRVLVARStream::SetSize(int64_t size) {
  if (size > int64_t(MaxContent()))
    throw EBTRVException(QStringLiteral("BLOB can be at most ") + QString::number(MaxContent()) +
                         QStringLiteral(" bytes long"));
  TBTRVDirectBlobStream::SetSize(size);
}

// Edits go to a private copy in the field's entry and reach the record at the post. Content
// already in the entry is taken over as it stands, whatever load says, so reopening a stream does
// not lose earlier edits.
TBTRVMediatingBlobStream::TBTRVMediatingBlobStream(TField* field, bool load)
    : TBTRVBlobStream(field, true, true) {
  if (FEntry->Content) {
    FEntry->Content->Seek(0, 0);
    return;
  }
  FEntry->Content = std::make_unique<TMemoryStream>();
  if (load) {
    FLoading = true;
    try {
      std::unique_ptr<TBTRVDirectBlobStream> source;
      if (IsVariableType(Definition().DataType()))
        source = std::make_unique<TBTRVLVARStream>(field, false, false);
      else
        source = std::make_unique<TBTRVDirectBlobStream>(field, false, false);
      source->Seek(0, 0);
      int64_t size = source->Size();
      if (size > 0) {
        // Moving to a file before the copy keeps a large value from being collected in memory
        // first.
        Spill(size);
        Content()->CopyFrom(*source, size);
      }
    } catch (...) {
      FLoading = false;
      throw;
    }
    FLoading = false;
    Content()->Seek(0, 0);
  }
}

TStream* TBTRVMediatingBlobStream::Content() const { return FEntry ? FEntry->Content.get() : nullptr; }

// Moves the content from memory to a temporary file once it would exceed BlobSpillSize, keeping
// the position. If every attempt fails, the content simply stays in memory. The old content object
// is destroyed on success, so callers must fetch Content() again afterwards.
void TBTRVMediatingBlobStream::Spill(int64_t needed) {
  if (!FEntry || needed <= BlobSpillSize) return;
  auto* memory = dynamic_cast<TMemoryStream*>(FEntry->Content.get());
  if (!memory) return;
  for (int attempt = 0; attempt < 11; ++attempt) {
    try {
      QTemporaryFile probe(QDir::tempPath() + QStringLiteral("/BTRXXXXXX.tmp"));
      // The probe serves to reserve a unique name. The file has to outlive it, since the temporary
      // stream reopens it by that name and removes it in its own destructor.
      probe.setAutoRemove(false);
      if (!probe.open()) continue;
      QString name = probe.fileName();
      probe.close();
      auto file = std::make_unique<TTemporaryStream>(name);
      int64_t position = memory->Position();
      const QByteArray& data = memory->Data();
      if (file->Write(data.constData(), data.size()) != data.size()) continue;
      file->Seek(position, 0);
      FEntry->Content = std::move(file);
      return;
    } catch (const EBTRVException&) {
    }
  }
}

int64_t TBTRVMediatingBlobStream::Read(void* buffer, int64_t count) {
  TStream* c = Content();
  return c ? c->Read(buffer, count) : 0;
}

int64_t TBTRVMediatingBlobStream::Write(const void* buffer, int64_t count) {
  TStream* c = Content();
  if (!c) return 0;
  Spill(c->Position() + count);
  // Spill may have replaced the object c pointed to.
  c = Content();
  int64_t n = c->Write(buffer, count);
  if (!FLoading) FTable->NotifyBlobChanged(FField);
  return n;
}

int64_t TBTRVMediatingBlobStream::Seek(int64_t offset, int origin) {
  TStream* c = Content();
  return c ? c->Seek(offset, origin) : 0;
}

void TBTRVMediatingBlobStream::SetSize(int64_t size) {
  if (!Content()) return;
  Spill(size);
  Content()->SetSize(size);
}

int64_t TBTRVMediatingBlobStream::Size() {
  TStream* c = Content();
  return c ? c->Size() : 0;
}

// ---- the libraries' blob stream ----

namespace {

QByteArray StoredBlobContent(TField* field, const TBTRVField& f) {
  std::unique_ptr<TBTRVDirectBlobStream> source;
  if (IsVariableType(f.DataType()))
    source = std::make_unique<TBTRVLVARStream>(field, false, false);
  else
    source = std::make_unique<TBTRVDirectBlobStream>(field, false, false);
  return source->ReadAll();
}

}  // namespace

// Works on a private copy of the content and gives it back to the field's entry in HandOver, at
// the latest on destruction. Until then the entry keeps the previous content.
TBTRVStream::TBTRVStream(TField* field, TBlobStreamMode mode)
    : FField(field), FTable(field ? dynamic_cast<TBTRVTable*>(field->DataSet()) : nullptr), FWriting(mode != bmRead) {
  if (!FTable) throw EBTRVException(QStringLiteral("Blob stream on a field without a table"));
  const TBTRVField& f = FTable->BTRVFieldOf(field);
  // An entry holds the content edited so far; otherwise the record holds it. A stream for
  // writing makes the entry at once, holding the stored content, so that a post before the
  // hand-over writes the field back unchanged.
  TBlobEntry* entry = FTable->BlobEntry(field, false);
  if (FWriting && !entry) entry = FTable->BlobEntry(field, true);
  if (entry && !entry->Content) {
    const QByteArray stored = StoredBlobContent(field, f);
    auto kept = std::make_unique<TMemoryStream>();
    kept->Write(stored.constData(), stored.size());
    entry->Content = std::move(kept);
  }
  QByteArray content = entry ? entry->Content->ReadAll() : StoredBlobContent(field, f);
  // A stream for plain writing starts empty, yet the entry above still holds the old content until
  // the hand-over.
  if (mode == bmWrite) content.clear();
  if (!content.isEmpty()) Write(content.constData(), content.size());
  Seek(0, 0);
}

TBTRVStream::~TBTRVStream() {
  if (!FWriting || FHandedOver) return;
  try {
    // An exception leaving a destructor would end the program, so a failure is shown instead.
    HandOver();
  } catch (const std::exception& e) {
    BtrvShowMessage(FTable->Name(), QString::fromStdString(e.what()));
  }
}

void TBTRVStream::HandOver() {
  if (!FWriting || FHandedOver) return;
  // Marked before the work so that the destructor does not try again after an exception below.
  FHandedOver = true;
  TBlobEntry* entry = FTable->BlobEntry(FField, false);
  // The entry made by the constructor is gone when the table has freed its entries meanwhile, for
  // instance through a cancel while the stream was open.
  if (!entry) throw EBTRVException(QStringLiteral("TBTRVStream.Destroy: ups"));
  auto content = std::make_unique<TMemoryStream>();
  content->Write(Data().constData(), Data().size());
  content->Seek(0, 0);
  entry->Content = std::move(content);
  FTable->NotifyBlobChanged(FField);
}

// ---- the table's blob entries ----

const TBTRVField& TBTRVTable::BTRVFieldOf(const TField* field) const {
  // Field numbers start at 1 and the definitions at 0. A null field becomes -1 and is refused with
  // the other bad indexes.
  int index = field ? field->FieldNo() - 1 : -1;
  if (index < 0 || index >= FBTRVFields.Count())
    throw EBTRVException(FormatError(QStringLiteral("Field is not a field of the table")));
  return FBTRVFields[index];
}

// Entries are held by pointer, so an address returned here stays valid while the vector grows,
// until FreeBlobEntries clears it.
TBlobEntry* TBTRVTable::BlobEntry(TField* field, bool create) {
  for (auto& e : FBlobEntries)
    if (e->Field == field) return e.get();
  if (!create) return nullptr;
  auto e = std::make_unique<TBlobEntry>();
  e->Field = field;
  FBlobEntries.push_back(std::move(e));
  return FBlobEntries.back().get();
}

void TBTRVTable::FreeBlobEntries() {
  // Open streams keep a raw pointer to their entry and have to let go of it before the entries are
  // destroyed.
  for (auto& e : FBlobEntries)
    if (e->Active) e->Active->Detach();
  FBlobEntries.clear();
}

void TBTRVTable::NotifyBlobChanged(TField* field) {
  try {
    // A failing change handler is reported here and does not break off the stream operation that
    // caused the event.
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
  } catch (const std::exception& e) {
    BtrvShowMessage(Name(), QString::fromStdString(e.what()));
  }
}

std::unique_ptr<TStream> TBTRVTable::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  const TBTRVField& f = BTRVFieldOf(field);
  bool writing = mode != bmRead;
  if (writing && State() != dsEdit && State() != dsInsert) {
    // In library mode a write request outside edit, insert and key setting is quietly served as a
    // read. Without that mode it is an error.
    if (BtrvLibrariesRevision() && State() != dsSetKey) {
      writing = false;
    } else if (!(BtrvLibrariesRevision() && State() == dsSetKey)) {
      RaiseFormatted(QStringLiteral("Dataset not in Edit or insert Mode"));
    }
  }
  if (BtrvLibrariesRevision()) return std::make_unique<TBTRVStream>(field, writing ? mode : bmRead);
  if (!writing) {
    if (IsDirectBlob(f.DataType())) return std::make_unique<TBTRVDirectBlobStream>(field, false, false);
    return std::make_unique<TBTRVLVARStream>(field, false, false);
  }
  // Old content is loaded just for reading and writing combined; plain writing replaces it, so the
  // engine call is saved.
  return std::make_unique<TBTRVMediatingBlobStream>(field, mode == bmReadWrite);
}

void TBTRVTable::CloseBlob(TField*) {
  for (auto& e : FBlobEntries) e->Content.reset();
}

// ---- writing ----

bool TBTRVTable::HasBlobFields() const {
  for (int i = 0; i < FBTRVFields.Count(); ++i)
    if (IsBlobType(FBTRVFields[i].DataType())) return true;
  return false;
}

int64_t TBTRVTable::BlobDataSize() {
  int64_t total = 0;
  for (auto& e : FBlobEntries) {
    if (e->Content) total += e->Content->Size();
    // Two length bytes and two closing zero bytes per variable value.
    if (IsVariableType(BTRVFieldOf(e->Field).DataType())) total += 4;
  }
  return total;
}

void TBTRVTable::WriteRecord(uint16_t operation) {
  if (operation == bInsert && AutoChain()) {
    PostKettung();
    return;
  }
  uint16_t len = FDataLength;
  Call(operation, ActiveBuffer(), len, FKeyNumber);
  CheckStatus();
  // The engine is now on the written record, so its position is noted in the buffer. Later reads
  // and posts compare against it.
  if (FLastStatus == 0) StoreBookmark(ActiveBuffer());
}

// Updates the first FDataLength bytes as a single chunk at offset 0. A plain update would replace
// the whole record by this shorter one and lose the blob bytes behind the fixed part.
void TBTRVTable::UpdateFixedPart() {
  std::vector<uint8_t> work(size_t(FDataLength) + 20, 0);
  PutU32(&work[0], kChunkRandom);
  PutU32(&work[4], 1);
  PutU32(&work[8], 0);
  PutU32(&work[12], FDataLength);
  PutU32(&work[16], 0);
  std::memcpy(&work[20], ActiveBuffer(), FDataLength);
  uint16_t len = uint16_t(work.size());
  Call(bUpdateChunk, work.data(), len, FKeyNumber);
  CheckStatus();
}

void TBTRVTable::ClearBlobDescriptors() {
  uint8_t* rec = ActiveBuffer();
  for (int i = 0; i < FBTRVFields.Count(); ++i) {
    const TBTRVField& f = FBTRVFields[i];
    if (IsDirectBlob(f.DataType()) && f.Offset() + 8 <= FRecordSize) {
      PutU32(rec + f.Offset(), 0);
      // An empty value is described as length 0 starting right behind the fixed part.
      PutU32(rec + f.Offset() + 4, FDataLength);
    } else if (IsVariableType(f.DataType()) && f.Offset() + 2 <= FRecordSize) {
      PutU16(rec + f.Offset(), 0);
    }
  }
}

// Builds the complete record in one buffer. Direct blob values are appended behind the fixed part
// and their descriptors filled in to match; variable values are placed at their field's offset.
void TBTRVTable::WriteWithBlobs() {
  std::vector<uint8_t> work(kWriteLimit, 0);
  uint8_t* rec = ActiveBuffer();
  std::memcpy(work.data(), rec, FDataLength);
  uint32_t length = FDataLength;
  for (auto& e : FBlobEntries) {
    const TBTRVField& f = BTRVFieldOf(e->Field);
    QByteArray value = e->Content ? e->Content->ReadAll() : QByteArray();
    const bool nullIndicator = f.TrueNull() && f.Offset() >= 1;
    if (IsVariableType(f.DataType())) {
      // Length, value and two zero bytes from the field's offset on.
      uint32_t at = uint32_t(f.Offset()) + 2;
      if (at + value.size() + 2 > uint32_t(kWriteLimit)) continue;
      PutU16(&work[f.Offset()], uint16_t(value.size()));
      if (nullIndicator) work[f.Offset() - 1] = value.isEmpty() ? 1 : 0;
      std::memcpy(&work[at], value.constData(), value.size());
      work[at + value.size()] = 0;
      work[at + value.size() + 1] = 0;
      length = std::max<uint32_t>(length, at + uint32_t(value.size()) + 2);
    } else {
      if (length + value.size() > uint32_t(kWriteLimit)) continue;
      if (nullIndicator) work[f.Offset() - 1] = value.isEmpty() ? 1 : 0;
      // With a fixed part of 100 bytes and values of 50 and 30, the descriptors become length 50
      // at 100 and length 30 at 150, and the record is 180 bytes long.
      PutU32(&work[f.Offset()], uint32_t(value.size()));
      PutU32(&work[f.Offset() + 4], length);
      std::memcpy(&work[length], value.constData(), value.size());
      length += uint32_t(value.size());
    }
  }
  uint16_t len = uint16_t(length);
  Call(State() == dsEdit ? bUpdate : bInsert, work.data(), len, FKeyNumber);
  // The table's buffer takes over the descriptors and null indicators just built, so that later
  // reads find the values where they were placed.
  std::memcpy(rec, work.data(), FDataLength);
  CheckStatus();
  if (FLastStatus == 0) StoreBookmark(rec);
}

void TBTRVTable::WriteWithChunks() {
  uint8_t* rec = ActiveBuffer();
  std::vector<QByteArray> values;
  for (auto& e : FBlobEntries) values.push_back(e->Content ? e->Content->ReadAll() : QByteArray());
  // The indicators lie in the fixed part and must be right before it is written below.
  for (size_t i = 0; i < FBlobEntries.size(); ++i) {
    const TBTRVField& f = BTRVFieldOf(FBlobEntries[i]->Field);
    if (f.TrueNull() && f.Offset() >= 1) rec[f.Offset() - 1] = values[i].isEmpty() ? 1 : 0;
  }
  if (State() == dsEdit) {
    UpdateFixedPart();
  } else {
    ClearBlobDescriptors();
    WriteRecord(bInsert);
    // With the insert refused the engine stands on another record, and the chunks below would be
    // written into that one.
    if (FInsertDropped) return;
  }
  uint32_t offset = FDataLength;
  for (size_t i = 0; i < FBlobEntries.size(); ++i) {
    TField* field = FBlobEntries[i]->Field;
    const TBTRVField& f = BTRVFieldOf(field);
    const QByteArray& value = values[i];
    if (IsVariableType(f.DataType())) {
      TBTRVLVARStream s(field, false, true);
      s.SetSize(0);
      int64_t written = s.Write(value.constData(), value.size());
      // Two zero bytes close the value, as in a record written in one call.
      offset = uint32_t(f.Offset()) + 2 + uint32_t(written);
      uint8_t work[22] = {};
      PutU32(work, kChunkRandom);
      PutU32(work + 4, 1);
      PutU32(work + 8, offset);
      PutU32(work + 12, 2);
      PutU32(work + 16, 0);
      uint16_t len = 22;
      Call(bUpdateChunk, work, len, -2);
      CheckStatus();
      offset += 2;
    } else {
      TBTRVDirectBlobStream s(field, false, true);
      // Write adds this offset to each piece and stores the descriptor with it, so it has to be
      // set first.
      s.SetContentOffset(offset);
      // The length restarts at 0; otherwise Write would keep the old length whenever the new value
      // is shorter.
      s.SetSize(0);
      offset += uint32_t(s.Write(value.constData(), value.size()));
    }
  }
  uint8_t cut[8];
  PutU32(cut, kChunkTruncate);
  // A fixed part of 100 bytes with direct values of 20000 and 300 puts them at 100 and 20100, and
  // the record is cut at 20400. This removes what a longer earlier value left behind.
  PutU32(cut + 4, offset);
  uint16_t len = 8;
  Call(bUpdateChunk, cut, len, FKeyNumber);  // a failed cut leaves a longer record, nothing lost
}

void TBTRVTable::InternalPost() {
  FInsertDropped = false;
  bool written = true;
  uint8_t* rec = ActiveBuffer();
  // An update acts on the engine's current record, which other reads may have moved away from the
  // one being edited.
  if (State() == dsEdit && U32(rec + FRecordSize) != GetPosition()) SyncPosition();
  if (!FBlobEntries.empty()) {
    int64_t total = BlobDataSize();
    try {
      // The comparison is strict: a fixed part of 200 bytes with a 16183-byte memo still goes in
      // one call, one byte more takes the chunk path.
      if (FDataLength + total < kWriteLimit) {
        WriteWithBlobs();
        written = FLastStatus == 0;
      } else {
        WriteWithChunks();  // the status of the final cut does not count
      }
    } catch (...) {
      // The new contents stay for another try of the post.
      throw;
    }
    FreeBlobEntries();
  } else if (!HasBlobFields()) {
    WriteRecord(State() == dsInsert ? bInsert : bUpdate);
    written = FLastStatus == 0;
  } else if (State() == dsInsert) {
    ClearBlobDescriptors();
    WriteRecord(bInsert);
    written = FLastStatus == 0;
  } else {
    UpdateFixedPart();
    written = FLastStatus == 0;
  }
  FStatStale = true;
  // The chain refused the record (the engine is on the anchor), or the status hook kept a
  // failure back: the buffer holds no stored record.
  if (FInsertDropped || !written) return;
  StoreBookmark(rec);
  FCursorMark = cmOnRecord;
  FTakeActiveBuffer = true;
}

void TBTRVTable::InternalDelete() {
  uint8_t* rec = ActiveBuffer();
  if (U32(rec + FRecordSize) != GetPosition()) SyncPosition();
  // The links to the neighbours are kept from before the delete, as RelinkAfterDelete needs them
  // once the record is gone.
  const TKettungHeader deleted = TKettungHeader::From(rec);
  const bool relink = AutoChain();
  bool chain = false;
  // The chain change must be opened before the record is deleted. If it is refused, nothing has
  // been touched yet and the method can simply leave.
  if (const int16_t refused = relink ? BeginChainChange(chain) : 0; refused != 0) {
    FChainChangeStatus = FLastStatus = refused;
    CheckStatus();
    return;
  }
  uint16_t len = FRecordSize;
  std::memcpy(FDataBuffer.data(), rec, std::min<size_t>(FDataBuffer.size(), size_t(FBufferSize)));
  Call(bDelete, FDataBuffer.data(), len, FKeyNumber);
  if (FKettung) {
    if (relink) {
      if (FLastStatus == 0) RelinkAfterDelete(deleted);
      // Ends the change begun above on both outcomes, telling it whether delete and relinking
      // succeeded.
      EndChainChange(chain, FLastStatus == 0);
    }
    FChainChangeStatus = FLastStatus;
    // Status 9 is the engine's end of file.
    CheckStatus();
    // The engine stands on the last neighbour relinked; with none the chain is empty.
    if (FLastStatus == 0 && deleted.VOR == 0 && deleted.NAECHST == 0) FLastStatus = 9;
  } else {
    CheckStatus();
    // The cursor goes on in the direction of the last move, and turns round when that side has no
    // record left.
    if (FLastMoveForward) {
      FLastStatus = 0;
      if (!Eof()) ReadNext(FDataBuffer.data());
      if (Eof() || FLastStatus == 9) ReadPrior(FDataBuffer.data());
    } else {
      FLastStatus = 0;
      if (!Bof()) ReadPrior(FDataBuffer.data());
      if (Bof() || FLastStatus == 9) ReadNext(FDataBuffer.data());
    }
    if (FLastStatus == 0) {
      FCursorMark = cmOnRecord;
      // The record moved to is the current one as read: the resync after the delete takes it
      // without reading it again.
      std::memcpy(rec, FDataBuffer.data(), std::min<size_t>(FDataBuffer.size(), size_t(FBufferSize)));
      FTakeActiveBuffer = true;
    }
  }
  FStatStale = true;
}

// Drops the edited contents; the stored record was not changed by them.
void TBTRVTable::InternalCancel() { FreeBlobEntries(); }

// ---- locks ----

void TBTRVTable::UnlockRecords(bool currentOnly) {
  uint8_t data[4] = {};
  uint16_t len = 0;
  // The key number selects the kind of unlock: 0 releases a single-record lock, -1 one of several
  // locks, named by its position in the data buffer, and -2 all of the multiple locks.
  if (FLockFlags.Contains(tfSingleLock)) {
    Call(bUnlock, data, len, 0);
  } else if (currentOnly) {
    PutU32(data, GetPosition());
    len = 4;
    Call(bUnlock, data, len, -1);
  } else {
    Call(bUnlock, data, len, -2);
  }
  CheckStatus();
}

}  // namespace btrv
