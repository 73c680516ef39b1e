/*
 * Holds the page layout as numbered, fixed-size records in one byte stream, which starts in memory
 * and moves to a temporary file once it outgrows its limit. Appending writes a record at the end
 * and notes the first entry of a page in an index; reading computes the offset from the entry
 * number, which counts from 1. The stream has a single position shared by its callers, so the
 * controller holds its own lock over each seek and the read or write that follows. Pricing turns a
 * position's record into sums, which are stored in its entry and added up from there. Percentage
 * positions are priced last, from the sums of the entries in their range.
 */
#include "ZRStream.h"

#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>

// ---- TShortString ----

template <int N>
void TShortString<N>::Set(const QString& text) {
  // The cut at N comes after the conversion to Latin-1, where one character is one byte. Clearing
  // all N bytes first keeps the tail of a longer earlier text out of the stream, since entries are
  // written as raw bytes.
  const QByteArray bytes = text.toLatin1().left(N);
  std::memset(Chars, 0, N);
  std::memcpy(Chars, bytes.constData(), static_cast<size_t>(bytes.size()));
  Length = static_cast<std::uint8_t>(bytes.size());
}

template <int N>
QString TShortString<N>::Get() const {
  // Length may come from bytes read back from a stream, so it is capped at N to keep the read
  // inside Chars.
  return QString::fromLatin1(Chars, std::min<int>(Length, N));
}

// The member bodies are in this source file, so a length used elsewhere needs its instantiation
// here or it will not link.
template struct TShortString<2>;
template struct TShortString<10>;

// ---- TZRStream ----

TZRStream::TZRStream(qint64 limit) : Limit_(limit) {}

TZRStream::~TZRStream() = default;  // the temporary file removes itself

// Answers the number of bytes got, which is less than count near the end and 0 at or behind it;
// callers that need a whole value compare the result with its size. In file mode a read error
// throws, while a failed seek answers 0.
qint64 TZRStream::Read(void* buffer, qint64 count) {
  std::lock_guard guard(Lock_);
  if (count <= 0) return 0;
  // Pos_ is the position that counts, not the file's own: each access seeks first, so FindInt32
  // may move the file without disturbing a reader.
  if (File_) {
    if (!File_->seek(Pos_)) return 0;
    const qint64 got = File_->read(static_cast<char*>(buffer), count);
    if (got < 0) throw TZRStreamError("Lesefehler in der Seitenaufteilung");
    Pos_ += got;
    return got;
  }
  // Seek sets no upper bound, so Pos_ may lie behind the end and the difference be negative; the
  // clamp makes that 0. With 100 bytes held, position 90 and count 20, 10 bytes are copied.
  const qint64 got = std::clamp<qint64>(Memory_.size() - Pos_, 0, count);
  if (got > 0) std::memcpy(buffer, Memory_.constData() + Pos_, static_cast<size_t>(got));
  Pos_ += got;
  return got;
}

// Writes at the current position, overwriting what is there and extending the stream as needed. It
// either writes the full count or throws.
qint64 TZRStream::Write(const void* buffer, qint64 count) {
  std::lock_guard guard(Lock_);
  if (count <= 0) return 0;
  if (File_) {
    if (!File_->seek(Pos_) || File_->write(static_cast<const char*>(buffer), count) != count)
      throw TZRStreamError("Schreibfehler in der Seitenaufteilung");
    Pos_ += count;
    return count;
  }
  if (Pos_ + count > Memory_.size()) {
    // Appends grow the buffer geometrically, not by one record at a time.
    if (Pos_ + count > Memory_.capacity()) Memory_.reserve(std::max<qint64>(Pos_ + count, 2 * Memory_.capacity()));
    // The zero fill also covers a gap left when the position was set behind the end.
    Memory_.resize(Pos_ + count, '\0');
  }
  std::memcpy(Memory_.data() + Pos_, buffer, static_cast<size_t>(count));
  Pos_ += count;
  // The limit is tested after the copy, so the spill carries the new bytes along. Offsets are the
  // same in both modes and Pos_ stays valid.
  if (Memory_.size() > Limit_) SpillLocked();
  return count;
}

// The caller must hold Lock_. The way is from memory to file and not back: a spilled stream stays
// in its file until it is destroyed.
void TZRStream::SpillLocked() {
  // The per-user temp folder: the program folder may be read-only and is shared by workstations.
  auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/Tmp_XXXXXX.FKT"));
  if (!file->open())
    throw TZRStreamError("Die temporäre Datei der Seitenaufteilung lässt sich nicht anlegen: " +
                         file->errorString().toStdString());
  if (file->write(Memory_) != Memory_.size())
    throw TZRStreamError("Schreibfehler in der temporären Datei der Seitenaufteilung");
  // File_ is set after the whole content has been written. If opening or writing throws before
  // that, the stream stays in memory mode with its data intact.
  File_ = std::move(file);
  Memory_ = QByteArray();
}

qint64 TZRStream::Seek(qint64 offset, TOrigin origin) {
  std::lock_guard guard(Lock_);
  const qint64 size = File_ ? File_->size() : Memory_.size();
  qint64 target = offset;
  if (origin == soCurrent) target = Pos_ + offset;
  else if (origin == soEnd) target = size + offset;
  // A target before the start becomes 0; one behind the end is kept.
  Pos_ = std::max<qint64>(0, target);
  return Pos_;
}

qint64 TZRStream::Position() const {
  std::lock_guard guard(Lock_);
  return Pos_;
}

qint64 TZRStream::Size() const {
  std::lock_guard guard(Lock_);
  return File_ ? File_->size() : Memory_.size();
}

// Looks at count values, the first at byte from and each next one stride bytes further, and
// answers the byte offset of the first match, not its index, or -1. Strides under 4 are refused
// because the values would overlap. Pos_ is left alone.
qint64 TZRStream::FindInt32(qint64 from, qint64 stride, qint64 count, std::int32_t value) const {
  std::lock_guard guard(Lock_);
  if (stride < 4 || count <= 0) return -1;
  if (!File_) {
    const char* base = Memory_.constData();
    const qint64 size = Memory_.size();
    for (qint64 i = 0, at = from; i < count && at + 4 <= size; ++i, at += stride) {
      std::int32_t v;
      std::memcpy(&v, base + at, 4);
      if (v == value) return at;
    }
    return -1;
  }
  // File mode: blocks of whole strides.
  const qint64 perBlock = std::max<qint64>(1, (qint64(1) << 16) / stride);
  QByteArray block;
  for (qint64 i = 0; i < count; i += perBlock) {
    const qint64 n = std::min(perBlock, count - i);
    const qint64 at = from + i * stride;
    if (!File_->seek(at)) return -1;
    // The block ends with the four bytes of its last value, not with a whole stride, because from
    // usually points into the middle of a record. With a stride of 100, a full block holds 655
    // values and reads 654 * 100 + 4 = 65404 bytes. After a short read, the loop below checks just
    // the values that arrived.
    block = File_->read((n - 1) * stride + 4);
    for (qint64 k = 0; k < n && k * stride + 4 <= block.size(); ++k) {
      std::int32_t v;
      std::memcpy(&v, block.constData() + k * stride, 4);
      if (v == value) return at + k * stride;
    }
  }
  return -1;
}

bool TZRStream::InFile() const {
  std::lock_guard guard(Lock_);
  return File_ != nullptr;
}

QString TZRStream::FileName() const {
  std::lock_guard guard(Lock_);
  return File_ ? File_->fileName() : QString();
}

// ---- TZRStreamController ----

namespace {


std::int32_t ReadInt32(TZRStream& s) {
  std::int32_t value = 0;
  if (s.Read(&value, 4) != 4) throw TZRStreamError("Lesefehler in der Seitenaufteilung");
  return value;
}

// Entry 1 starts directly behind the header. The multiplication is done in 64 bits so that a high
// entry number cannot overflow int.
qint64 RecordOffset(int n) {
  return kLayoutHeaderSize + qint64(kLayoutRecordSize) * (n - 1);
}

}  // namespace

TZRStreamController::TZRStreamController() : PageIndex_(kLayoutPageSlots, 0) {}

TZRStreamController::~TZRStreamController() = default;

// Replacing the stream destroys the old one together with its temporary file. Count and page index
// are reset under the same lock, so no entry number of the old stream can be looked up in the new
// one.
void TZRStreamController::NewMemoryStream() {
  std::lock_guard guard(Lock_);
  Stream_ = std::make_unique<TZRStream>(kLayoutMemoryLimit);
  Count_ = 0;
  std::fill(PageIndex_.begin(), PageIndex_.end(), 0);
  LastPage_ = 0;
}

void TZRStreamController::Clear() {
  std::lock_guard guard(Lock_);
  Count_ = 0;
  std::fill(PageIndex_.begin(), PageIndex_.end(), 0);
  LastPage_ = 0;
}

// A record is the entry number, the offset of the next record, the entry itself and the record's
// own offset, the last of which lets ReadLastEntry work back from the end. SeekEntryLocked relies
// on this size and order; a change here must be made in the readers and in UpdateEntry too.
void TZRStreamController::AppendEntry(const TLayoutEntry& entry) {
  std::lock_guard guard(Lock_);
  if (!Stream_) Stream_ = std::make_unique<TZRStream>(kLayoutMemoryLimit);
  const int n = Count_ + 1;
  // The header goes in before the first record, so that the seek to the end below lands behind it.
  // The count is set first because the header carries it.
  if (n == 1) {
    Count_ = 1;
    WriteHeaderLocked();
  }
  TZRStream& s = *Stream_;
  const auto offset = static_cast<std::int32_t>(s.Seek(0, TZRStream::soEnd));
  // The record in one write: its link to the next record is known before it is written.
  std::uint8_t record[kLayoutRecordSize];
  const std::int32_t next = offset + kLayoutRecordSize;
  std::memcpy(record, &n, 4);
  std::memcpy(record + 4, &next, 4);
  std::memcpy(record + 8, &entry, sizeof entry);
  std::memcpy(record + 8 + sizeof entry, &offset, 4);
  s.Write(record, sizeof record);
  // Readers see the entry only once its bytes are complete.
  Count_ = n;
  // The index takes an entry when the page differs from that of the entry before, so the entries
  // of a page must be appended together; coming back to an earlier page would overwrite its first
  // entry. Entries with page 0 or less get no slot.
  if (entry.Page != LastPage_ && entry.Page > 0) {
    if (static_cast<size_t>(entry.Page) > PageIndex_.size()) PageIndex_.resize(entry.Page, 0);
    PageIndex_[entry.Page - 1] = n;
    LastPage_ = entry.Page;
  }
}

void TZRStreamController::WriteHeader() {
  std::lock_guard guard(Lock_);
  WriteHeaderLocked();
}

// The caller must hold Lock_. The stamp counts days from 30 December 1899 with the time as a
// fraction: noon on 1 January 1900 gives 2.5. The count field has 16 bits and wraps, 65537 entries
// being stored as 1, which is why the methods here go by Count_ instead.
void TZRStreamController::WriteHeaderLocked() {
  if (!Stream_) return;
  const QDateTime now = QDateTime::currentDateTime();
  const double stamp = double(QDate(1899, 12, 30).daysTo(now.date())) +
                       double(now.time().msecsSinceStartOfDay()) / 86400000.0;
  const auto count = static_cast<std::uint16_t>(Count_.load() & 0xFFFF);
  const std::uint16_t unused = 0;
  TZRStream& s = *Stream_;
  // The position is put back at the end, so a header can be written between other accesses.
  const qint64 keep = s.Position();
  s.Seek(0, TZRStream::soBeginning);
  s.Write(&count, 2);
  s.Write(&unused, 2);
  s.Write(&stamp, 8);
  s.Seek(keep, TZRStream::soBeginning);
}

void TZRStreamController::SeekEntryLocked(int n) {
  // Records are contiguous and fixed-size, so the offset is computed, not searched.
  Stream_->Seek(RecordOffset(n), TZRStream::soBeginning);
}

// The caller must hold Lock_. A number outside 1 to Count_, or a missing stream, gives an empty
// entry and no error; a short read throws.
void TZRStreamController::ReadEntryLocked(int n, TLayoutEntry& entry) {
  if (!Stream_ || n < 1 || n > Count_) {
    entry = TLayoutEntry{};
    return;
  }
  SeekEntryLocked(n);
  TZRStream& s = *Stream_;
  // Steps over the entry number and the link, 4 bytes each. The seek after the read steps over the
  // trailing offset, leaving the position at the next record.
  s.Seek(8, TZRStream::soCurrent);
  if (s.Read(&entry, sizeof entry) != sizeof entry)
    throw TZRStreamError("Lesefehler in der Seitenaufteilung");
  s.Seek(4, TZRStream::soCurrent);
}

void TZRStreamController::ReadEntry(int n, TLayoutEntry& entry) {
  std::lock_guard guard(Lock_);
  ReadEntryLocked(n, entry);
}

void TZRStreamController::ReadLastEntry(TLayoutEntry& entry) {
  std::lock_guard guard(Lock_);
  if (!Stream_ || Count_ == 0) {
    entry = TLayoutEntry{};
    return;
  }
  TZRStream& s = *Stream_;
  // The last four bytes of the stream are the last record's own offset, which holds as long as
  // nothing but records is written at the end.
  s.Seek(-4, TZRStream::soEnd);
  const std::int32_t last = ReadInt32(s);
  s.Seek(last + 8, TZRStream::soBeginning);
  if (s.Read(&entry, sizeof entry) != sizeof entry)
    throw TZRStreamError("Lesefehler in der Seitenaufteilung");
  s.Seek(4, TZRStream::soCurrent);
}

// Answers 0 for a page outside the index and for one that has no entry yet.
int TZRStreamController::FirstEntryOfPage(int page) const {
  std::lock_guard guard(Lock_);
  if (page < 1 || static_cast<size_t>(page) > PageIndex_.size()) return 0;
  return PageIndex_[page - 1];
}

void TZRStreamController::ReadFirstEntryOfPage(int page, TLayoutEntry& entry) {
  std::lock_guard guard(Lock_);
  // Reads the index directly, since calling FirstEntryOfPage would take Lock_ a second time on the
  // same thread.
  const int n = (page >= 1 && static_cast<size_t>(page) <= PageIndex_.size())
                    ? PageIndex_[page - 1] : 0;
  if (n == 0) {
    entry = TLayoutEntry{};
    return;
  }
  ReadEntryLocked(n, entry);
}

// Adds one price level, 1 to 3, over the position entries and rounds once at the end; other levels
// give 0. The lock is held for the whole walk, so an append waits until the sum is done.
double TZRStreamController::SumLevel(int level, bool reduced) {
  if (level < 1 || level > 3) return 0.0;
  std::lock_guard guard(Lock_);
  double total = 0.0;
  TLayoutEntry e;
  const int count = Count_;
  for (int i = 1; i <= count; ++i) {
    ReadEntryLocked(i, e);
    if (e.BandKind == BandKind::Position) total += reduced ? e.Sum7[level - 1] : e.Sum[level - 1];
  }
  return TForm_Controll::Round2(total);
}

double TZRStreamController::SumNetto(int level) { return SumLevel(level, false); }

double TZRStreamController::SumNetto7(int level) { return SumLevel(level, true); }

// Takes both sums in one walk under one lock, so they describe the same set of entries; separate
// calls to SumNetto and SumNetto7 could have an append between them.
std::array<double, 2> TZRStreamController::SumNettoBoth(int level) {
  if (level < 1 || level > 3) return {0.0, 0.0};
  std::lock_guard guard(Lock_);
  double normal = 0.0;
  double reduced = 0.0;
  TLayoutEntry e;
  const int count = Count_;
  for (int i = 1; i <= count; ++i) {
    ReadEntryLocked(i, e);
    if (e.BandKind != BandKind::Position) continue;
    normal += e.Sum[level - 1];
    reduced += e.Sum7[level - 1];
  }
  return {TForm_Controll::Round2(normal), TForm_Controll::Round2(reduced)};
}

// Adds up the positions from start to end in stream order, both included, with one sum for each
// price level. Without a match for the start the sums stay 0; without a match for the end they run
// to the last entry.
std::array<double, 3> TZRStreamController::SumRange(const QString& startLot, const QString& endLot,
                                                    const QString& startTitle, const QString& endTitle,
                                                    const QString& startPos, const QString& endPos,
                                                    const QString& ownNumber, const QString& type) {
  std::array<double, 3> sums{0.0, 0.0, 0.0};
  // Numbers are stored right-justified: compare trimmed on both sides.
  const QString sLot = startLot.trimmed(), eLot = endLot.trimmed();
  const QString sTitle = startTitle.trimmed(), eTitle = endTitle.trimmed();
  const QString sPos = startPos.trimmed(), ePos = endPos.trimmed();
  const QString own = ownNumber.trimmed();
  const QString t = type.trimmed();
  const bool allTypes = t.isEmpty() || t == QLatin1String("@");

  std::lock_guard guard(Lock_);
  bool begun = false;
  bool ended = false;
  TLayoutEntry e;
  const int count = Count_;
  for (int i = 1; i <= count && !ended; ++i) {
    ReadEntryLocked(i, e);
    if (e.BandKind != BandKind::Position) continue;
    const QString pos = e.PosNr.Get().trimmed();
    // A percentage position must not count its own amount. Because the skip comes before the
    // boundary tests, its entry neither begins nor ends the range.
    if (e.Percentage && pos == own) continue;
    const QString lot = e.LosNr.Get().trimmed();
    const QString title = e.TitelNr.Get().trimmed();
    if (lot == sLot && title == sTitle && pos == sPos) begun = true;
    if (!begun) continue;
    if (allTypes)
      for (int k = 0; k < 3; ++k) sums[k] += TForm_Controll::Round2(e.Sum[k] + e.Sum7[k]);
    // Tested after adding, so the end position counts, and a range whose start and end are the
    // same position yields that one.
    if (lot == eLot && title == eTitle && pos == ePos) ended = true;
  }
  return sums;
}

namespace {

// The fields a pricing reads, found once per layout and part: every position of a layout pass
// is priced, always of the same control. A layout stamp is never shared, so fields found for a
// stamp belong to that control's layout.
struct TPriceFields {
  std::uint64_t Stamp = 0;
  int Part = -1;
  const TVAField *StatDr = nullptr, *Nachtrag = nullptr, *Em = nullptr, *Menge = nullptr, *Mwst = nullptr;
  const TVAField* Price[3] = {};
};

const TPriceFields& PriceFieldsOf(const TVAccess& table, int partIndex) {
  // Each thread has its own cache, so the layout thread and the GUI thread do not disturb each
  // other. The returned reference is overwritten when the same thread asks for another layout or
  // part.
  thread_local TPriceFields f;
  // Stamp 0 (no layout taken yet) is looked up each time.
  if (f.Stamp != 0 && f.Stamp == table.LayoutStamp() && f.Part == partIndex) return f;
  f.Stamp = table.LayoutStamp();
  f.Part = partIndex;
  f.StatDr = table.FindField(QLatin1StringView("STATDR"));
  f.Nachtrag = table.FindField(QLatin1StringView("NACHTRAG"));
  f.Em = table.FindField(QLatin1StringView("EM"));
  const QString menge = QuantityField(partIndex);
  // Without a quantity field the pointer stays null, FieldNumber reads 0 and the totals come out
  // as 0.
  f.Menge = menge.isEmpty() ? nullptr : table.FindField(menge);
  f.Mwst = table.FindField(QLatin1StringView("MWST"));
  f.Price[0] = table.FindField(QLatin1StringView("PREIS1"));
  f.Price[1] = table.FindField(QLatin1StringView("PREIS2"));
  f.Price[2] = table.FindField(QLatin1StringView("PREIS3"));
  return f;
}

double FieldNumber(const TVAccess& table, const TVAField* f) {
  return f ? TVAFieldCodec::ToDouble(*f, table.Buffer(), table.BufferCapacity()) : 0.0;
}

// The unit of a position, blanks cut on both sides: printable ASCII (what units hold) straight
// from the stored bytes, anything else through the field's text.
QString StoredUnit(const TVAccess& table, const TVAField& f) {
  if (const auto s = f.Type == TVAFieldType::LString ? TVAFieldCodec::StoredAscii(f, table.Buffer(), table.BufferCapacity())
                                                     : std::nullopt) {
    std::string_view text = *s;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
  }
  return TVAFieldCodec::ToTrimmedText(f, table.Buffer(), table.BufferCapacity(), table.DataCodePage()).trimmed();
}

// IsPriced, on the fields found.
bool Priced(const TVAccess& table, const TPriceFields& f) {
  // The offset is checked here because the Logical case below reads the buffer byte directly. A
  // layout lacking STATDR or NACHTRAG counts as not priced.
  if (!f.StatDr || !f.Nachtrag || f.Nachtrag->Offset >= table.BufferCapacity()) return false;
  if (!IsPricedStatus(int(FieldNumber(table, f.StatDr)))) return false;
  if (f.Nachtrag->Type == TVAFieldType::Logical) return table.Buffer()[f.Nachtrag->Offset] == 0;
  return TVAFieldCodec::ToText(*f.Nachtrag, table.Buffer(), table.BufferCapacity(), table.DataCodePage()) ==
         QLatin1String("False");
}

}  // namespace

// Prices the record in the control's buffer at all three levels; an unpriced position keeps the
// default result. Quantity 3 at price 10.20 gives 30.60. With a percent unit, quantity 5 at price
// 200.00 gives 1000.00, then 10.00 after the factor 0.01.
TPositionPrices PricePosition(const TVAccess& table, int partIndex) {
  TPositionPrices prices;
  const TPriceFields& f = PriceFieldsOf(table, partIndex);
  if (!Priced(table, f)) return prices;
  prices.Priced = true;
  QString unit = f.Em ? StoredUnit(table, *f.Em) : QString();
  if (unit.isEmpty()) unit = QStringLiteral(" ");
  const double raw = FieldNumber(table, f.Menge);
  // RoundFigure rounds as TForm_Controll::RoundReal does (RoundQuantity: the unit's decimals).
  const double quantity = RoundFigure(TForm_Controll::QuantityDecimals(unit), RoundFigure(3, raw));
  // "%Z" is a unit of its own and is priced as any other unit.
  prices.Percentage = IsPercentUnit(unit);
  // MWST 3 sends the totals to Sum7 instead of Sum. A position fills one of the two, so adding
  // both, as SumRange does, counts nothing twice.
  prices.Reduced = f.Mwst && FieldNumber(table, f.Mwst) == 3;
  for (int k = 0; k < 3; ++k) {
    const double price = FieldNumber(table, f.Price[k]);
    double total = RoundFigure(2, RoundFigure(2, price) * quantity);
    if (prices.Percentage) total = RoundFigure(2, total * 0.01);
    prices.Total[k] = total;
    (prices.Reduced ? prices.Sum7 : prices.Sum)[k] = total;
  }
  return prices;
}

// Brings the stored entry of the control's current record up to date after a change, overwriting
// it in place so that its number, page and links stay. A record without an entry changes nothing.
// Prices and numbers are taken from the control before Lock_ is acquired.
void TZRStreamController::UpdateEntry(const TVAccess& table, int /*flag*/, int partIndex) {
  const std::int32_t target = table.Position();
  if (target == 0) return;
  const TPositionPrices prices = PricePosition(table, partIndex);
  const QString lot = table.FieldValue(QStringLiteral("LOSNR")).left(2);
  const QString title = table.FieldValue(QStringLiteral("TITELNR")).left(10);
  const QString pos = table.FieldValue(QStringLiteral("POSNR")).left(10);

  std::lock_guard guard(Lock_);
  const int count = Count_;
  if (!Stream_ || count == 0) return;
  // The first entry of the record: a scan of the record-position field of every record.
  const qint64 field = RecordOffset(1) + 8 + qint64(offsetof(TLayoutEntry, RecordPos));
  const qint64 found = Stream_->FindInt32(field, kLayoutRecordSize, count, target);
  if (found < 0) return;
  // Turns the byte offset back into an entry number: a match two records behind the first field is
  // entry 3.
  const int i = int((found - field) / kLayoutRecordSize) + 1;
  TLayoutEntry e;
  ReadEntryLocked(i, e);
  for (int k = 0; k < 3; ++k) {
    e.Sum[k] = prices.Sum[k];
    e.Sum7[k] = prices.Sum7[k];
  }
  e.Percentage = prices.Percentage ? 1 : 0;
  e.LosNr.Set(lot);
  e.TitelNr.Set(title);
  e.PosNr.Set(pos);
  SeekEntryLocked(i);
  TZRStream& s = *Stream_;
  // Leaves the record's number and link as they are and overwrites the entry alone.
  s.Seek(8, TZRStream::soCurrent);
  s.Write(&e, sizeof e);
  s.Seek(4, TZRStream::soCurrent);
}

// Sets PREIS1 to PREIS3 of each percentage position to the sums of its range, saves the record and
// refreshes its entry. Working in stream order, a position whose range includes an earlier
// percentage position already sees the new amount of that one. A failure does not stop the walk;
// the first status other than 0 is returned. Lock_ is taken inside the calls and not held during
// file access.
int TZRStreamController::RecalcPercentagePositions(TVAccess& table, int partIndex) {
  int failed = 0;
  TLayoutEntry e;
  for (int i = 1; i <= Count(); ++i) {
    ReadEntry(i, e);
    if (e.BandKind != BandKind::Position || !e.Percentage) continue;
    table.SetPosition(e.RecordPos);
    int status = table.GetDirect();
    if (status == 0) {
      auto field = [&](const char* name) { return table.FieldValue(QString::fromLatin1(name)); };
      // The VP_ fields name the start of the range and the BP_ fields its end. If the range sums
      // to 150.00 at level 1, PREIS1 becomes 150.00, and a quantity of 10 percent is then priced
      // at 15.00.
      const auto sums = SumRange(field("VP_LOSNR"), field("BP_LOSNR"), field("VP_TITELNR"), field("BP_TITELNR"),
                                 field("VP_POSNR"), field("BP_POSNR"), field("POSNR"), QStringLiteral("@"));
      for (int k = 0; k < 3; ++k)
        table.SetFieldValue(QStringLiteral("PREIS") + QString::number(k + 1), QString::number(sums[k], 'f', 2));
      status = table.Update();
      if (status == 0) {
        // Reads the record again after the write, so UpdateEntry prices what the file returns.
        table.SetPosition(e.RecordPos);
        status = table.GetDirect();
      }
      if (status == 0) UpdateEntry(table, 1, partIndex);
    }
    if (status != 0 && failed == 0) failed = status;
  }
  return failed;
}
