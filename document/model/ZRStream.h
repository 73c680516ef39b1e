#pragma once
// The layout stream: one fixed 100-byte entry per band the pagination thread places on a page.
// The page editor builds a page from its entries, the grand total sums them.
//
// Stream bytes: a 12-byte header (entry count low 16 bits, 2 unused bytes, time of writing as
// days since 30 December 1899), then 112-byte records without gaps: ordinal (1-based), offset of
// the next record, the entry, the record's own offset. The last four bytes of the stream name the
// last record.
//
// Threads: the pagination thread appends while the GUI thread reads. Every multi-step access to
// the stream position holds the controller's mutex; every single read, write or seek also holds
// the stream's own. Nothing in here pumps events.

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class QTemporaryFile;
class TVAccess;

// ---- band kinds (byte 1 of an entry) ----

namespace BandKind {
constexpr std::uint8_t PosHeader = 0;         // position column header, once on the first page
constexpr std::uint8_t PreText = 1;           // V
constexpr std::uint8_t Text = 2;              // X or P with KENNUNG "T"
constexpr std::uint8_t ClosingText = 3;       // A
constexpr std::uint8_t InvoiceText = 4;       // R of a part invoice
constexpr std::uint8_t Lot = 5;               // L
constexpr std::uint8_t Title = 7;             // T
constexpr std::uint8_t Position = 9;          // P (other KENNUNG), X without KENNUNG "T"
constexpr std::uint8_t PositionContinued = 10;  // part 2.. of a split position text
constexpr std::uint8_t TextContinued = 11;    // part 2.. of a split pre-, plain or closing text
constexpr std::uint8_t Subtotal = 12;         // P with KENNUNG "Z"
constexpr std::uint8_t GrandTotal = 14;
constexpr std::uint8_t Picture = 15;          // B
}  // namespace BandKind

namespace PageKind {
constexpr std::uint8_t First = 1;
constexpr std::uint8_t Following = 2;
}  // namespace PageKind

// Height of a page in page units.
constexpr int kPageHeight = 830;

#pragma pack(push, 1)
// A length-prefixed string of at most N characters (one length byte, then the characters).
template <int N>
struct TShortString {
  std::uint8_t Length = 0;
  char Chars[N] = {};

  void Set(const QString& text);
  QString Get() const;
};

struct TLayoutEntry {
  std::uint8_t PageKind = 0;
  std::uint8_t BandKind = 0;
  std::uint16_t Page = 0;  // 1-based; 0 marks "past the end"
  std::int32_t RecordPos = 0;  // of the element in KZ_LTP_1.DAT; 0 for kinds 0 and 14
  TShortString<2> LosNr;
  TShortString<10> TitelNr;
  TShortString<10> PosNr;
  std::uint8_t Unused1[3] = {};
  std::int32_t Top = 0;
  std::int32_t Height = 0;  // of this part, for a split text
  double Sum[3] = {};       // price levels 1..3, positions of normal VAT
  double Sum7[3] = {};      // price levels 1..3, positions of VAT code "3"
  std::uint8_t Percentage = 0;  // 1 = unit starts with "%"
  std::uint8_t Unused2[3] = {};
  std::int32_t ShownBefore = 0;  // height of the same element shown on earlier pages
};
#pragma pack(pop)

static_assert(sizeof(TLayoutEntry) == 100);
static_assert(offsetof(TLayoutEntry, BandKind) == 1);
static_assert(offsetof(TLayoutEntry, Page) == 2);
static_assert(offsetof(TLayoutEntry, RecordPos) == 4);
static_assert(offsetof(TLayoutEntry, LosNr) == 8);
static_assert(offsetof(TLayoutEntry, TitelNr) == 11);
static_assert(offsetof(TLayoutEntry, PosNr) == 22);
static_assert(offsetof(TLayoutEntry, Top) == 36);
static_assert(offsetof(TLayoutEntry, Height) == 40);
static_assert(offsetof(TLayoutEntry, Sum) == 44);
static_assert(offsetof(TLayoutEntry, Sum7) == 68);
static_assert(offsetof(TLayoutEntry, Percentage) == 92);
static_assert(offsetof(TLayoutEntry, ShownBefore) == 96);

constexpr int kLayoutHeaderSize = 12;
constexpr int kLayoutRecordSize = 112;
constexpr int kLayoutPageSlots = 5000;
constexpr qint64 kLayoutMemoryLimit = 256000;

// The price sums of a position record as its entry carries them, for the quantity of a part
// (partIndex 0 = the document): nothing for a status that is not priced; for each level the
// rounded unit price times the rounded quantity, times 0.01 for a percentage unit, rounded,
// counted as reduced-rate when MWST is "3".
struct TPositionPrices {
  bool Priced = false;
  bool Percentage = false;
  bool Reduced = false;
  double Total[3] = {};  // levels 1..3
  double Sum[3] = {};    // normal-rate sums
  double Sum7[3] = {};   // reduced-rate sums
};
TPositionPrices PricePosition(const TVAccess& position, int partIndex);

// A failed spill, read or write of the stream; the pagination thread catches it.
class TZRStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bytes in memory up to a limit, then in an exclusive temporary file "Tmp_XXXXXX.FKT" of the
// user's temp folder, removed when the stream is freed.
class TZRStream {
 public:
  enum TOrigin { soBeginning, soCurrent, soEnd };

  explicit TZRStream(qint64 limit);
  ~TZRStream();
  TZRStream(const TZRStream&) = delete;
  TZRStream& operator=(const TZRStream&) = delete;

  // Reads up to count bytes at the position; answers the bytes read.
  qint64 Read(void* buffer, qint64 count);
  // Writes count bytes at the position (growing the stream); throws TZRStreamError on failure.
  qint64 Write(const void* buffer, qint64 count);
  // Answers the new position.
  qint64 Seek(qint64 offset, TOrigin origin);
  qint64 Position() const;
  qint64 Size() const;

  // The offset of the first of `count` 32-bit values at from, from + stride, ... that equals
  // value; -1 when none. Reads in place (memory) or in large blocks (file); the position stays.
  qint64 FindInt32(qint64 from, qint64 stride, qint64 count, std::int32_t value) const;

  bool InFile() const;
  // The spill file's path; empty in memory mode.
  QString FileName() const;

 private:
  void SpillLocked();

  mutable std::mutex Lock_;
  qint64 Limit_;
  qint64 Pos_ = 0;
  QByteArray Memory_;
  std::unique_ptr<QTemporaryFile> File_;
};

// Framing, numbering, page index and locking of the layout entries.
class TZRStreamController {
 public:
  TZRStreamController();
  ~TZRStreamController();
  TZRStreamController(const TZRStreamController&) = delete;
  TZRStreamController& operator=(const TZRStreamController&) = delete;

  // A fresh memory stream for a layout pass; also forgets the page index of the last pass, so a
  // shorter pass leaves no stale page slots behind.
  void NewMemoryStream();
  void Clear();
  void AppendEntry(const TLayoutEntry& entry);
  // Entry of ordinal n (1-based); an all-zero entry (page 0) when n is not in the stream.
  void ReadEntry(int n, TLayoutEntry& entry);
  void ReadLastEntry(TLayoutEntry& entry);
  // Ordinal of the first entry of page p; 0 when the page has none.
  int FirstEntryOfPage(int page) const;
  void ReadFirstEntryOfPage(int page, TLayoutEntry& entry);
  void WriteHeader();

  // Rewrites the entry of the position record the control holds: price sums of the part's
  // quantity (partIndex 0 = the document), percentage flag and numbers. Nothing changes when the
  // record has no entry yet. The flag is not used.
  void UpdateEntry(const TVAccess& table, int flag, int partIndex);
  // Prices every percentage position of the entries from its range (PREIS1..3 := the range's
  // sums), writes it back and rewrites its entry. A position whose read or write fails is left
  // as it is (the next pass corrects it); answers the first such engine status, 0 when none.
  int RecalcPercentagePositions(TVAccess& table, int partIndex);

  // Rounded sum of the normal-rate / reduced-rate sums of level (1..3) over all position entries.
  double SumNetto(int level);
  double SumNetto7(int level);
  // Both of them in one walk over the entries: {SumNetto(level), SumNetto7(level)}, the same
  // additions in the same order. The grand total takes both for every page it stands on.
  std::array<double, 2> SumNettoBoth(int level);
  // Sums of levels 1..3 over the position entries from the start numbers to the end numbers
  // (both included), leaving out the percentage position ownNumber itself. Numbers compare
  // trimmed on both sides. A type other than blank or "@" sums nothing.
  std::array<double, 3> SumRange(const QString& startLot, const QString& endLot,
                                 const QString& startTitle, const QString& endTitle,
                                 const QString& startPos, const QString& endPos,
                                 const QString& ownNumber, const QString& type);

  int Count() const { return Count_.load(); }
  // The stream (nullptr before the first pass); for the spill state.
  const TZRStream* Stream() const { return Stream_.get(); }

 private:
  void WriteHeaderLocked();
  void SeekEntryLocked(int n);
  void ReadEntryLocked(int n, TLayoutEntry& entry);
  double SumLevel(int level, bool reduced);

  mutable std::mutex Lock_;
  std::atomic<int> Count_{0};
  std::unique_ptr<TZRStream> Stream_;
  std::vector<std::int32_t> PageIndex_;  // slot p-1 = first ordinal of page p; grows past 5000
  int LastPage_ = 0;
};
