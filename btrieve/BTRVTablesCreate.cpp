// The table dataset: creating its data file, and the analysis that picks the page size with
// the least wasted space.

#include "AlternateCollation.h"
#include "BTRVAnalysisWindow.h"
#include "BTRVBytes.h"
#include "BTRVTables.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <map>

namespace btrv {

using namespace bytes;

namespace {

// The search loops step through page sizes in units of 512 up to and including this limit, so a
// minimum above it leaves them with nothing to try.
constexpr int kMaxPageSize = 4096;

// The handler lives in a function-local static, which is built on first use. It can therefore be
// set from another static initializer without depending on initialization order.
TAnalysisReportHandler& ReportHandler() {
  static TAnalysisReportHandler handler;
  return handler;
}

// One of these is built per index during the analysis. KeyLength is the sum of the segment field
// sizes. The two duplicate flags are kept apart because they feed different sums: Duplicates goes
// into the minimum page size and the record length, FirstSegmentDuplicates into the entry size.
struct TIndexShape {
  int KeyLength = 0;
  bool Duplicates = false;          // Duplicates without RepeatDuplicates on the index
  bool FirstSegmentDuplicates = false;
  // Bytes an index entry takes besides its key, chosen by the first segment's flags. A 10-byte key
  // makes an entry of 18 bytes, or 22 with duplicates.
  int Overhead() const { return FirstSegmentDuplicates ? 12 : 8; }
};

bool DupWithoutRepeat(TBTIIndexFlags f) { return f.Contains(Duplicates) && !f.Contains(RepeatDuplicates); }

// Integer division drops the remainder, so an exact multiple stays as it is: 512 gives 512 and 513
// gives 1024.
int RoundUp512(int v) { return (v + 511) / 512 * 512; }

QString Percent(double v) { return QString::number(v, 'f', 2); }

// The waste of page size s for physical record length r and the given index entries.
TPageSizeResult WasteOf(int s, int r, const std::vector<int>& entries, const std::vector<int>& overheads,
                        int change) {
  TPageSizeResult res;
  res.PageSize = s;
  res.RecordChange = change;
  res.Indexes.resize(entries.size());
  // Six bytes of the page are not available to records. With s = 512 and r = 100, 506 / 100 gives
  // 5 records and leaves 6 bytes unused. A record longer than the page gives 0 and ends the
  // calculation here.
  const int perPage = r > 0 ? (s - 6) / r : 0;
  if (perPage == 0) return res;  // unusable
  // A page is counted with at most 256 records, and the room beyond them is waste. With s = 4096
  // and r = 10, 409 records would fit, 256 are counted, and 4090 - 2560 = 1530 bytes are unused.
  const int n = std::min(perPage, 256);
  const int unused = perPage >= 256 ? (s - 6) - 256 * r : (s - 6) % r;
  res.RecordsPerPage = n;
  res.DataWaste = double(unused) / s;
  double nTotal = n;
  std::vector<int> k(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const int e = entries[i];
    k[i] = e > 0 ? (s - 6) / e : 0;
    if (k[i] == 0) {
      res.DataWaste = 0;
      return res;  // an entry does not fit an index page
    }
    res.Indexes[i].KeysPerPage = k[i];
    res.Indexes[i].Waste = double((s - 12) % e) / s;
    // Multiplying the record count by the keys per page of each index gives a file size at which
    // data pages and index pages come out full, so no half-empty last page distorts the
    // comparison.
    nTotal *= k[i];
    // Nearest entry sizes that fill an index page exactly, as key lengths.
    const int overhead = overheads[i];
    // Both searches look for an entry size that divides s - 12 without remainder. With s = 512,
    // key length 10 and overhead 8, the entry is 18 and the target 500: downwards 10 divides it,
    // giving key length 2, and upwards 20, giving key length 12. Key lengths above 255 are not
    // tried.
    for (int x = e - 1; x > overhead; --x)
      if ((s - 12) % x == 0) {
        res.Indexes[i].SmallerFit = x - overhead;
        break;
      }
    for (int x = e + 1; x <= overhead + 255; ++x)
      if ((s - 12) % x == 0) {
        res.Indexes[i].LargerFit = x - overhead;
        break;
      }
  }
  // The formula is the same for any record count that fills every page; a very large
  // product of keys per page is brought into a range the arithmetic holds.
  if (nTotal > 1e12) nTotal = 1e12;
  // Adding 0.99 before floor counts a started page as a whole one. With n = 5 and one index of 28
  // keys per page, nTotal is 140, which makes 28 data pages and 5 index pages, 33 together.
  double pages = std::floor(nTotal / n + 0.99);
  double wasted = std::floor(nTotal / n * s * res.DataWaste + 0.5);
  for (size_t i = 0; i < entries.size(); ++i) {
    pages += std::floor(nTotal / k[i] + 0.99);
    wasted += std::floor(nTotal / k[i] * s * res.Indexes[i].Waste + 0.5);
  }
  // Wasted bytes divided by pages and page size give the share of the whole file. For 28 data
  // pages with 6 unused bytes and 5 index pages with 14, that is 238 / 33 / 512, or 1.41 percent.
  // The individual wastes must still be fractions up to this point, so they are turned into
  // percent afterwards.
  res.OverallWaste = pages > 0 ? wasted / pages / s * 100.0 : 10000;
  res.DataWaste *= 100.0;
  for (auto& x : res.Indexes) x.Waste *= 100.0;
  return res;
}

QString IndexPlace(int i) { return QString::number(i).rightJustified(2, QLatin1Char('0')); }

// The record change is printed only when it differs from 0, so the plain analysis shows no such
// line. The two numbers after an index's waste are the shorter and the longer key length that
// would fill its page exactly.
void ConfigurationLines(QStringList& out, const TPageSizeResult& r) {
  out << QStringLiteral("Optimum page size           : ") + QString::number(r.PageSize);
  if (r.RecordChange != 0)
    out << QStringLiteral("Change in record size       : ") + QString::number(r.RecordChange);
  out << QStringLiteral("Overall file waste of space : ") + Percent(r.OverallWaste) + QStringLiteral("%");
  out << QStringLiteral("  Data pages waste          : ") + Percent(r.DataWaste) + QStringLiteral("%");
  for (size_t i = 0; i < r.Indexes.size(); ++i)
    out << QStringLiteral("  Index ") + IndexPlace(int(i)) + QStringLiteral(" pages waste      : ") +
               Percent(r.Indexes[i].Waste) + QStringLiteral("% ") + QString::number(r.Indexes[i].SmallerFit) +
               QStringLiteral("  ") + QString::number(r.Indexes[i].LargerFit);
}

// The column widths must match TableRow: 10 for the page size, 4 for the record change, a blank,
// then 7 for the total, the data and each index. A change in one function needs the same change in
// the other.
QString TableHead(int indexes) {
  QString h = QStringLiteral("Page size dRec   Total   Data");
  for (int i = 0; i < indexes; ++i) h += IndexPlace(i).rightJustified(7);
  return h;
}

QString TableRow(const TPageSizeResult& r) {
  QString row = QString::number(r.PageSize).leftJustified(10) + QString::number(r.RecordChange).rightJustified(4) +
                QLatin1Char(' ') + (Percent(r.OverallWaste) + QLatin1Char('%')).rightJustified(7) +
                (Percent(r.DataWaste) + QLatin1Char('%')).rightJustified(7);
  for (const auto& x : r.Indexes) row += (Percent(x.Waste) + QLatin1Char('%')).rightJustified(7);
  return row;
}

// Best configurations over record lengths around L, per page size, at-or-below and above L.
void BestFitSearch(QStringList& out, int recordLength, int extra, int p0, const std::vector<int>& keyLengths,
                   const std::vector<int>& overheads, double lower, double upper, int smallerPct, int largerPct,
                   bool headFirst) {
  // Keyed by page size, each map keeps the best record length found for that size on its side of
  // the present length.
  std::map<int, TPageSizeResult> below, above;
  const int from = int(std::lround(recordLength * lower));
  const int to = int(std::lround(recordLength * upper));
  std::vector<int> entries(keyLengths.size());
  for (size_t i = 0; i < keyLengths.size(); ++i) entries[i] = keyLengths[i] + overheads[i];
  // For a length of 100 and factors 0.9 and 1.1 the loop runs from 90 to 110. Starting at 1 or
  // above keeps an empty record out when the length is very small.
  for (int l = std::max(from, 1); l <= to; ++l) {
    for (int s = p0; s <= kMaxPageSize; s += 512) {
      TPageSizeResult r = WasteOf(s, l + extra, entries, overheads, l - recordLength);
      if (!r.Usable()) continue;
      auto& side = l <= recordLength ? below : above;
      auto it = side.find(s);
      // On equal waste the later length replaces the earlier one unless the stored one needs no
      // record change. Lengths rise, so ties below go to the length nearest the present one, and
      // ties above go to the longest.
      if (it == side.end() || r.OverallWaste < it->second.OverallWaste ||
          (r.OverallWaste == it->second.OverallWaste && it->second.RecordChange != 0))
        side[s] = r;
    }
  }
  // The result points into the map handed in, so it is valid only while that map lives, and it is
  // null when no page size was usable. The map runs in ascending order and the test is strict, so
  // a tie keeps the smaller page.
  auto best = [](const std::map<int, TPageSizeResult>& side) {
    const TPageSizeResult* b = nullptr;
    for (const auto& [s, r] : side)
      if (!b || r.OverallWaste < b->OverallWaste) b = &r;
    return b;
  };
  if (headFirst) out << TableHead(int(keyLengths.size()));
  out << QStringLiteral("Best fit with record size up to ") + QString::number(smallerPct) + QStringLiteral("% smaller");
  if (const TPageSizeResult* b = best(below)) ConfigurationLines(out, *b);
  out << QStringLiteral("Best fit with record size up to ") + QString::number(largerPct) + QStringLiteral("% larger");
  if (const TPageSizeResult* b = best(above)) ConfigurationLines(out, *b);
  if (!headFirst) {
    out << QStringLiteral("Best fits for each page size");
    out << TableHead(int(keyLengths.size()));
  }
  for (int s = p0; s <= kMaxPageSize; s += 512) {
    if (auto it = below.find(s); it != below.end()) out << TableRow(it->second);
    if (auto it = above.find(s); it != above.end()) out << TableRow(it->second);
  }
}

}  // namespace

// Setting an empty handler brings back ShowAnalysisReport as the way a report is shown.
void SetAnalysisReportHandler(TAnalysisReportHandler handler) { ReportHandler() = std::move(handler); }

// The phases build on each other: record length, minimum page size, key-only decision, then the
// search for the least waste and the report. The flags come by value, so the VarRecs added for a
// blob field does not reach the caller.
TPageSizeAnalysis AnalyzePageSizeOf(const TBTRVFields& fields, const TBTRVIndexes& indexes, TBTIFileFlags flags) {
  TPageSizeAnalysis a;
  // 1. Record length and variable records.
  bool blob = false;
  int length = 0;
  for (int i = 0; i < fields.Count(); ++i) {
    const TBTRVField& f = fields[i];
    // The record ends where the furthest field ends, so fields may overlap, leave gaps or be
    // listed in any order. A field at offset 10 with 4 stored bytes makes the record at least 14
    // long.
    length = std::max(length, int(f.Offset()) + int(f.StoredSize()));
    blob = blob || IsBlobType(f.DataType());
  }
  if (blob) flags.Include(VarRecs);
  a.RecordLength = length;

  // 2. Minimum page size.
  const int segments = indexes.SegmentCount();
  a.MinimumBySegments = segments < 9 ? 512 : segments <= 23 ? 1024 : segments == 24 ? 1536 : segments <= 54 ? 2048 : 4096;
  std::vector<TIndexShape> shapes;
  // b is the longest key, but at least 8, and d adds up 12 bytes for an index with duplicates and
  // 8 for one without.
  int b = 8, d = 0, dupIndexes = 0;
  for (int i = 0; i < indexes.Count(); ++i) {
    const TBTRVIndex& index = indexes[i];
    TIndexShape shape;
    for (int s = 0; s < index.Segments().Count(); ++s)
      shape.KeyLength += fields.FieldByName(index.Segments()[s].Field()).Size();
    shape.Duplicates = DupWithoutRepeat(index.IndexFlags());
    shape.FirstSegmentDuplicates =
        index.Segments().Count() > 0 ? DupWithoutRepeat(index.Segments()[0].Flags()) : shape.Duplicates;
    b = std::max(b, shape.KeyLength);
    d += shape.Duplicates ? 12 : 8;
    if (shape.Duplicates) ++dupIndexes;
    shapes.push_back(shape);
  }
  // Two indexes with keys of 60 and 10 bytes, one of them with duplicates, give d = 20 and b = 60,
  // so 80 * 8 + 12 = 652 is rounded up to 1024.
  const int structure = RoundUp512((d + b) * 8 + 12);
  a.MinimumPageSize = std::max(a.MinimumBySegments, structure);
  const int p0 = a.MinimumPageSize;
  QStringList& out = a.Report;
  out << QStringLiteral("Minimum page size because of number of segments   : ") + QString::number(a.MinimumBySegments);
  out << QStringLiteral("Minimum page size because of structure of indexes : ") + QString::number(p0);

  // 3.-4. Variable records and key-only.
  a.Variable = flags.Contains(VarRecs) && blob;
  const bool keyOnlyPossible = indexes.Count() == 1 && !a.Variable && length <= 253;
  out << QString();
  out << QStringLiteral("Record statistics :");
  out << QStringLiteral("Original record size : ") + QString::number(length) +
             (a.Variable ? QStringLiteral(" (variable)") : QString());
  out << QStringLiteral("Number of indexes    : ") + QString::number(indexes.Count());
  if (keyOnlyPossible && !flags.Contains(FKeyOnly)) out << QStringLiteral("File should be key-only");
  if (!keyOnlyPossible && flags.Contains(FKeyOnly)) out << QStringLiteral("File cannot be key-only");

  std::vector<int> keyLengths, overheads;
  for (const TIndexShape& s : shapes) {
    keyLengths.push_back(s.KeyLength);
    overheads.push_back(s.Overhead());
  }
  // Bytes a record takes on a data page beyond its fields. A 100-byte record with one duplicate
  // index and a blob field comes to 100 + 2 + 8 + 4 = 114.
  const int extra = 2 + 8 * dupIndexes + (a.Variable ? 4 : 0);
  a.PhysicalRecordLength = length + extra;

  if (flags.Contains(FKeyOnly) && keyOnlyPossible) {
    // 6. Key-only: the record is the index entry.
    a.KeyOnly = true;
    const int e = length + shapes[0].Overhead();
    if (e > 510) {
      a.PageSize = 0;
    } else {
      // The second term rounds 8 * e + 12 up to a multiple of 512, so the page holds at least
      // eight entries. A 100-byte record with overhead 8 gives e = 108, 876 bytes and a start of
      // 1024.
      const int start = std::max(p0, (8 * e + 523) / 512 * 512);
      double bestWaste = 100;
      int winner = 0;
      for (int s = start; s < 4608 && s <= kMaxPageSize; s += 512) {
        double waste = double((s - 12) % e) / s * 100.0;
        // The first size is taken whatever its waste, and later ones must be strictly better, so
        // equal waste keeps the smaller page.
        if (winner == 0 || waste < bestWaste) {
          bestWaste = waste;
          winner = s;
        }
      }
      a.PageSize = winner == 0 ? 512 : std::max(start, winner);
      TPageSizeResult r;
      r.PageSize = a.PageSize;
      r.RecordsPerPage = (a.PageSize - 12) / e;
      r.Indexes.resize(1);
      r.Indexes[0].KeysPerPage = r.RecordsPerPage;
      r.Indexes[0].Waste = double((a.PageSize - 12) % e) / a.PageSize * 100.0;
      r.OverallWaste = r.Indexes[0].Waste;
      a.Chosen = r;
    }
  } else {
    // 5. Standard: every page size from the minimum up.
    std::vector<int> entries(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) entries[i] = keyLengths[i] + overheads[i];
    double bestWaste = 100;
    int winner = 0;
    // p0 is a multiple of 512, so this admits the same values as a comparison with kMaxPageSize.
    if (p0 <= 4607) {
      for (int s = p0; s <= kMaxPageSize; s += 512) {
        TPageSizeResult r = WasteOf(s, a.PhysicalRecordLength, entries, overheads, 0);
        if (r.Usable() && r.OverallWaste < bestWaste) {
          bestWaste = r.OverallWaste;
          winner = s;
        }
      }
    }
    if (winner == 0 && p0 <= 4607) {
      // Nothing usable: the record fits no page size.
      bool any = false;
      for (int s = p0; s <= kMaxPageSize && !any; s += 512)
        any = WasteOf(s, a.PhysicalRecordLength, entries, overheads, 0).Usable();
      a.PageSize = any ? std::max(p0, 512) : 0;
    } else {
      a.PageSize = winner == 0 ? 512 : std::max(p0, winner);
    }
    if (a.PageSize > 0) a.Chosen = WasteOf(a.PageSize, a.PhysicalRecordLength, entries, overheads, 0);
  }

  out << QString();
  if (a.PageSize > 0) {
    ConfigurationLines(out, a.Chosen);
  } else {
    out << QStringLiteral("Optimum page size           : 0 (the record fits no page size)");
  }
  // A key-only file has no separate data pages to vary, and a zero length gives no range of
  // lengths to search.
  if (!a.KeyOnly && length > 0) {
    BestFitSearch(out, length, extra, p0, keyLengths, overheads, 0.9, 1.1, 10, 10, false);
    out << QString();
    out << QStringLiteral("50% comparison");
    BestFitSearch(out, length, extra, p0, keyLengths, overheads, 0.8, 1.5, 20, 50, true);
  }
  return a;
}

// Same rule as the record length in AnalyzePageSizeOf: the end of the furthest field, or 0 without
// fields.
int TBTRVTable::DefinedRecordSize() const {
  int size = 0;
  for (int i = 0; i < FBTRVFields.Count(); ++i)
    size = std::max(size, int(FBTRVFields[i].Offset()) + int(FBTRVFields[i].StoredSize()));
  return size;
}

// Both results are set before the report is shown, so they do not depend on a handler or a window.
void TBTRVTable::AnalyzePageSize(bool showReport, int& pageSize, bool& keyOnly) {
  TPageSizeAnalysis a = AnalyzePageSizeOf(FBTRVFields, FIndexDefs, FFileFlags);
  pageSize = a.PageSize;
  keyOnly = a.KeyOnly;
  if (!showReport) return;
  const QString caption = QStringLiteral("Analisys of table ") + Name();
  if (ReportHandler())
    ReportHandler()(caption, a.Report);
  else
    ShowAnalysisReport(caption, a.Report);
}

bool TBTRVTable::CreateTable() {
  if (Active())
    throw EDatabaseError(Name() + QStringLiteral(": Cannot perform this operation on an open dataset"));
  QString rule = VariableFieldsError(FBTRVFields);
  if (!rule.isEmpty()) throw EBTRVException(FormatError(rule));
  InternalInitFieldDefs();
  const int recordSize = DefinedRecordSize();
  // The create block holds the record length in 16 bits. Clamping keeps a longer record from
  // wrapping round to a small number.
  FDataLength = uint16_t(std::min(recordSize, 65535));

  int pageSize = FPageSize;
  bool keyOnly = false;
  // A forced page size goes to the engine as it was set. From the analysis only the page size is
  // used; the key-only flag of the new file comes from FFileFlags.
  if (!FForcePageSize) AnalyzePageSize(false, pageSize, keyOnly);

  bool blob = false;
  for (int i = 0; i < FBTRVFields.Count(); ++i) blob = blob || IsBlobType(FBTRVFields[i].DataType());
  TBTIFileFlags flags = FFileFlags;
  if (blob) flags.Include(VarRecs);

  const int segments = FIndexDefs.SegmentCount();
  // Alternate keys of a definition that names no sequence file of its own compare through
  // the program's one sequence.
  bool alternate = false;
  for (int k = 0; k < FIndexDefs.Count(); ++k)
    for (int s = 0; s < FIndexDefs[k].Segments().Count(); ++s)
      alternate = alternate || FIndexDefs[k].Segments()[s].Flags().Contains(BAlternate);
  const bool builtInAcs = alternate && FACS.Count() == 0;
  const size_t acsBlocks = builtInAcs ? 1 : size_t(FACS.Count());
  // The block has 16 bytes for the file, 16 for each key segment and 265 for each collating
  // sequence. Two segments and one sequence take 16 + 32 + 265 = 313 bytes. Starting from zeros
  // leaves the positions not written below at 0.
  std::vector<uint8_t> spec(16 + 16 * size_t(segments) + 265 * acsBlocks, 0);
  PutU16(&spec[0], uint16_t(FDataLength));
  PutU16(&spec[2], uint16_t(std::max(pageSize, 0)));
  PutU16(&spec[4], uint16_t(FIndexDefs.Count()));
  PutU16(&spec[10], uint16_t(flags.Bits()));
  size_t at = 16;
  for (int k = 0; k < FIndexDefs.Count(); ++k) {
    const TBTRVIndex& index = FIndexDefs[k];
    const int count = index.Segments().Count();
    for (int s = 0; s < count; ++s) {
      const TBTRVSegment& seg = index.Segments()[s];
      const TBTRVField& f = FBTRVFields.FieldByName(seg.Field());
      // The engine groups a key's segments by the Segmented flag and reads the type byte
      // only with the extended flag.
      TBTIIndexFlags segFlags = seg.Flags();
      // The flag is set from the position, whatever the definition says: three segments get set,
      // set and clear. A wrong flag on the last one would join the next index to this key.
      if (s + 1 < count)
        segFlags.Include(Segmented);
      else
        segFlags.Exclude(Segmented);
      segFlags.Include(BExtended);
      // Key positions count from 1 in the block, while field offsets count from 0.
      PutU16(&spec[at], uint16_t(f.Offset() + 1));
      PutU16(&spec[at + 2], f.Size());
      PutU16(&spec[at + 4], uint16_t(segFlags.Bits()));
      uint8_t type = DataTypeInfo(f.DataType()).KeyType;
      // Inside a key of several segments a btAutoInc field is entered as type 1; alone in its key
      // it keeps the type from DataTypeInfo.
      if (f.DataType() == btAutoInc && count > 1) type = 1;
      spec[at + 10] = type;
      spec[at + 11] = seg.NullValue();
      spec[at + 14] = 0;
      spec[at + 15] = builtInAcs ? 0 : index.ACS();
      at += 16;
    }
  }
  // The built-in sequence is used only when FACS is empty, so this block and the loop below do not
  // both write. Its size must not exceed the 265 bytes reserved for it.
  if (builtInAcs) {
    const auto block = servalo::collation::UpperCaseOem437Block();
    std::memcpy(&spec[at], block.data(), block.size());
    at += block.size();
  }
  for (int i = 0; i < FACS.Count(); ++i) {
    const QString name = FACS.Items(i).FileName;
    QFile file(NativeFileName(name).isEmpty() ? name : NativeFileName(name));
    if (!file.open(QIODevice::ReadOnly))
      throw EBTRVException(QStringLiteral("Cannot open file \"") + name + QStringLiteral("\". ") + file.errorString());
    QByteArray acs = file.read(265);
    // A shorter file leaves zeros in the rest of its block, and the fixed step of 265 keeps the
    // following sequences in place.
    std::memcpy(&spec[at], acs.constData(), std::min<int>(acs.size(), 265));
    at += 265;
  }

  QByteArray encoded = QFile::encodeName(FPhysFileName);
  if (encoded.size() > MaxFileNameLength) {
    if (BtrvLibrariesRevision())
      RaiseFormatted(QStringLiteral("Length of the TableName can't be more than %1 characters").arg(MaxFileNameLength));
    RaiseFormatted(QStringLiteral("TableName can be up to %1 characters long including terminator.").arg(KeyBufferSize));
  }
  // The zeroed array supplies the terminator behind the copied name, which needs MaxFileNameLength
  // to stay below KeyBufferSize.
  uint8_t name[KeyBufferSize] = {};
  std::memcpy(name, encoded.constData(), size_t(encoded.size()));
  FKeyNumber = 0;
  uint16_t len = uint16_t(spec.size());
  Call(bCreate, spec.data(), len, 0, name);
  CheckStatus();
  return true;
}

}  // namespace btrv
