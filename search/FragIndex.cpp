/*
 * Holds text lines with their record positions and answers word searches over them. Load or Assign
 * fills one joined text, an upper-case copy and the line offsets, and BuildIndex then lists for
 * every three-byte sequence the lines that contain it. A query picks the cheapest source of
 * candidate lines in its constructor; Run goes through that source and lets Test decide on each
 * line. Candidates are line numbers of the index as it was then, so a refilled index needs a new
 * query.
 */
#include "FragIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

using namespace FragMatch;

namespace {

// The lines of a text file: ended by CR LF (a lone LF too); a last line without an ending
// counts when it is not empty.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  // The views point into the caller's bytes and are valid only as long as those are. Empty lines
  // in the middle are kept, because lines of two files are paired by number.
  std::vector<std::string_view> lines;
  size_t p = 0;
  while (p < bytes.size()) {
    const void* nl = std::memchr(bytes.data() + p, '\n', bytes.size() - p);
    const size_t end = nl ? size_t(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
    std::string_view line = bytes.substr(p, end - p);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (nl || !line.empty()) lines.push_back(line);
    // Without a line end this steps past the size and ends the loop.
    p = end + 1;
  }
  return lines;
}

// A position as the .DNT file holds it: a decimal number > 0 (blanks around allowed).
bool ParsePosition(std::string_view text, int32_t& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Ten digits are enough for INT32_MAX and keep v far from overflowing its 64 bits; 2147483648
  // passes here but fails the range check below.
  if (text.empty() || text.size() > 10) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v <= 0 || v > INT32_MAX) return false;
  value = int32_t(v);
  return true;
}

}  // namespace

// Pairs line i of the first file with line i of the second. Where the position is absent or
// invalid, the line is dropped and counted, and later lines move up, so an index line number need
// not be the file's line number.
void TFragIndex::Load(std::string_view datBytes, std::string_view dntBytes) {
  const auto lines = SplitLines(datBytes);
  const auto positions = SplitLines(dntBytes);
  FText.clear();
  FOffsets.clear();
  FPositions.clear();
  FDropped = 0;
  FText.reserve(datBytes.size());
  FOffsets.reserve(lines.size() + 1);
  FPositions.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    int32_t pos = 0;
    if (i >= positions.size() || !ParsePosition(positions[i], pos)) {
      ++FDropped;
      continue;
    }
    FOffsets.push_back(uint32_t(FText.size()));
    FText.append(lines[i]);
    FText.push_back('\n');
    FPositions.push_back(pos);
  }
  // One more offset than lines: line i runs from its offset to the next one less its line feed,
  // and this entry closes the last line.
  FOffsets.push_back(uint32_t(FText.size()));
  // The offsets are used for both texts, so folding has to keep every byte in its place.
  FUpper = Upper1252(FText);
  BuildIndex();
}

// Takes the positions as given, without the range check of Load. Five lines with three positions
// keep three and count two as dropped; surplus positions are ignored.
void TFragIndex::Assign(const std::vector<std::string>& lines, const std::vector<int32_t>& positions) {
  FText.clear();
  FOffsets.clear();
  FPositions.clear();
  FDropped = 0;
  const size_t n = std::min(lines.size(), positions.size());
  FDropped = int(lines.size() - n);
  for (size_t i = 0; i < n; ++i) {
    FOffsets.push_back(uint32_t(FText.size()));
    FText += lines[i];
    FText.push_back('\n');
    FPositions.push_back(positions[i]);
  }
  FOffsets.push_back(uint32_t(FText.size()));
  FUpper = Upper1252(FText);
  BuildIndex();
}

size_t TFragIndex::MemoryBytes() const {
  return FText.capacity() + FUpper.capacity() + FOffsets.capacity() * 4 + FPositions.capacity() * 4 +
         FStart.capacity() * 4 + FPostings.capacity() * 4;
}

// Works in two passes over the same trigrams: the first counts the lines for each, the second
// writes the line numbers into one shared array. Both passes have to visit the same pairs, or the
// lists would run into each other.
void TFragIndex::BuildIndex() {
  // Dense codes for the folded bytes that occur, the most frequent first; beyond 127 codes
  // the rare rest shares the last one (the index then only yields a few more candidates).
  std::array<uint64_t, 256> freq{};
  // Every line is indexed with a blank in front, so the blank needs a code even if the text holds
  // none.
  freq[' '] = 1;
  for (char c : FText) ++freq[kFold[uint8_t(c)]];
  freq[kFold['\n']] = std::max<uint64_t>(freq[kFold['\n']], 1);
  std::array<int, 256> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return freq[a] > freq[b]; });
  FCode.fill(-1);
  int a = 0;
  for (int b : order) {
    if (!freq[b]) break;
    // With 130 different bytes the first 127 get codes 0 to 126 and the three rarest share 127.
    FCode[b] = int16_t(std::min(a, 127));
    ++a;
  }
  FAlphabet = std::min(a, 128);
  const size_t slots = size_t(FAlphabet) * FAlphabet * FAlphabet;
  FStart.assign(slots + 1, 0);
  // Holds the line last entered for each trigram, so a line that repeats one is listed once.
  std::vector<uint32_t> last(slots, UINT32_MAX);
  const size_t count = Count();
  std::vector<int> codes;
  auto walk = [&](auto&& visit) {
    for (size_t i = 0; i < count; ++i) {
      const std::string_view line = Line(i);
      codes.resize(line.size() + 1);
      // The blank in front gives the line "ab" one trigram, and a trigram starting with a blank
      // also matches at the start of a line.
      codes[0] = FCode[' '];
      for (size_t k = 0; k < line.size(); ++k) codes[k + 1] = FCode[kFold[uint8_t(line[k])]];
      for (size_t k = 0; k + 2 < codes.size(); ++k) {
        // The three codes read as digits in base FAlphabet: with 40 codes, 2, 3 and 5 give (2 * 40
        // + 3) * 40 + 5 = 3325.
        const size_t key = (size_t(codes[k]) * FAlphabet + codes[k + 1]) * FAlphabet + codes[k + 2];
        if (last[key] != i) {
          last[key] = uint32_t(i);
          visit(key, uint32_t(i));
        }
      }
    }
  };
  walk([&](size_t key, uint32_t) { ++FStart[key + 1]; });
  // Turns counts into start places: counts 2, 0, 3 become 0, 2, 2, 5, so list k runs from
  // FStart[k] to FStart[k + 1].
  for (size_t k = 0; k < slots; ++k) FStart[k + 1] += FStart[k];
  FPostings.assign(FStart[slots], 0);
  std::vector<uint32_t> fill(FStart.begin(), FStart.end() - 1);
  // Has to be reset, as the marks of the first pass would suppress entries in the second.
  std::fill(last.begin(), last.end(), UINT32_MAX);
  // Lines are visited in rising order, so each list is sorted; the binary search in Run relies on
  // that.
  walk([&](size_t key, uint32_t line) { FPostings[fill[key]++] = line; });
}

// Expects three bytes already folded. A byte without a code gives an empty list. The pointer leads
// into FPostings and does not outlast a rebuild.
std::pair<const uint32_t*, size_t> TFragIndex::Postings(const uint8_t* f) const {
  const int c0 = FCode[f[0]], c1 = FCode[f[1]], c2 = FCode[f[2]];
  if (c0 < 0 || c1 < 0 || c2 < 0 || FAlphabet == 0) return {nullptr, 0};
  const size_t key = (size_t(c0) * FAlphabet + c1) * FAlphabet + c2;
  return {FPostings.data() + FStart[key], FStart[key + 1] - FStart[key]};
}

// ---- the query ------------------------------------------------------------------------------

TFragQuery::TFragQuery(const TFragIndex& index, const TFragOptions& options) : FIndex(index), FOptions(options) {
  FWords = SplitSearchWords(options.GrossKlein ? Upper1252(options.SuchWort) : options.SuchWort);
  // FPatterns and FLiterals stay in step with FWords: a plain word has a null pattern and its
  // literal, a wildcard word a pattern and an empty literal, a fuzzy search neither.
  for (const auto& w : FWords) {
    std::string literal;
    if (!options.Unscharf && IsPlainWord(w, &literal)) {
      FPatterns.emplace_back();
      FLiterals.push_back(literal);
    } else {
      FPatterns.push_back(options.Unscharf ? nullptr : std::make_unique<TWildcard>(w));
      FLiterals.emplace_back();
    }
  }
  if (FWords.empty()) {
    FSource = TSource::None;
    return;
  }
  const size_t n = index.Count();

  if (options.Unscharf) {
    if (options.Genau < 1 || options.Genau > 100) {
      FSource = TSource::None;
      return;
    }
    // The trigrams a line must hold at least for the first word to reach the threshold even
    // when every gram of the second size hits.
    const std::string w = NormalizeText(FWords.front());
    const int n2 = FuzzySecondSize(int(w.size()));
    const auto g3 = FuzzyGrams(w, 3);
    const auto gn = FuzzyGrams(w, n2);
    const double total = 3.0 * g3.size() + double(n2) * gn.size();
    // With 10 trigrams and 11 grams of size 2 the total is 52. At Genau 70 a line needs 36.4; the
    // pairs give at most 22, so 14.4 / 3 = 4.8 means 5 trigrams. The small subtraction keeps
    // rounding noise from lifting a whole number to the next.
    const int minHits = int(std::ceil((options.Genau * total / 100.0 - double(n2) * gn.size()) / 3.0 - 1e-9));
    // With no trigram required, or grams shorter than three, the index cannot rule out a line and
    // all are tested.
    bool indexable = minHits > 0;
    for (const auto& g : g3) indexable = indexable && g.size() == 3;
    if (!indexable) {
      FSource = TSource::All;
      return;
    }
    std::vector<uint16_t> hits(n, 0);
    for (const auto& g : g3) {
      uint8_t f[3];
      for (int k = 0; k < 3; ++k) f[k] = kFold[uint8_t(g[size_t(k)])];
      const auto [list, len] = index.Postings(f);
      for (size_t k = 0; k < len; ++k) ++hits[list[k]];
    }
    for (size_t i = 0; i < n; ++i)
      if (hits[i] >= minHits) FCandidates.push_back(uint32_t(i));
    FSource = TSource::List;
    return;
  }

  // The plain word whose rarest trigram is rarest gives the candidates.
  size_t best = SIZE_MAX;
  int bestWord = -1;
  std::pair<const uint32_t*, size_t> bestList{nullptr, 0};
  size_t longest = 0;
  int longestWord = -1;
  for (size_t wi = 0; wi < FWords.size(); ++wi) {
    if (FPatterns[wi] || FLiterals[wi].empty()) continue;
    const std::string& lit = FLiterals[wi];
    // A literal with a line feed could match across two lines in the joined text, so it is kept
    // from the buffer search.
    if (lit.size() > longest && lit.find('\n') == std::string::npos) {
      longest = lit.size();
      longestWord = int(wi);
    }
    std::string folded(lit.size(), ' ');
    for (size_t k = 0; k < lit.size(); ++k) {
      folded[k] = char(kFold[uint8_t(lit[k])]);
      // All words have to match, so one character that occurs nowhere settles the whole query.
      if (index.FCode[uint8_t(folded[k])] < 0) {
        FSource = TSource::None;  // a character no line holds
        return;
      }
    }
    for (size_t k = 0; k + 3 <= folded.size(); ++k) {
      const auto list = index.Postings(reinterpret_cast<const uint8_t*>(folded.data() + k));
      if (list.second < best) {
        best = list.second;
        bestWord = int(wi);
        bestList = list;
      }
    }
  }
  // The list is used while it covers at most a quarter of the lines: of 1000 lines, 250 candidates
  // are tested singly, while 251 lead to a scan of the text for the longest literal.
  if (bestWord >= 0 && best <= n / 4) {
    FCandidates.assign(bestList.first, bestList.first + bestList.second);
    FSource = TSource::List;
  } else if (longestWord >= 0) {
    FBufferLiteral = FLiterals[size_t(longestWord)];
    FSource = TSource::Buffer;
  } else {
    FSource = TSource::All;
  }
}

// Has the last word for every source, since candidates come from folded, partly shared codes and
// from one word only. All words have to match, and ADRKZ, if set, has to be the first character.
bool TFragQuery::Test(size_t line) const {
  const std::string_view text = FOptions.GrossKlein ? FIndex.UpperLine(line) : FIndex.Line(line);
  if (FOptions.ADRKZ && (text.empty() || text.front() != FOptions.ADRKZ)) return false;
  for (size_t wi = 0; wi < FWords.size(); ++wi) {
    bool ok;
    if (FOptions.Unscharf)
      ok = FuzzyMatch(text, FWords[wi], FOptions.Genau);
    else if (FPatterns[wi])
      ok = FPatterns[wi]->Match(text);
    else
      ok = FLiterals[wi].empty() || text.find(FLiterals[wi]) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Counts the lines that fall under the ADRKZ choice, independent of the source, so the number does
// not reveal how few lines were really tested. An empty line has length 1 through its line feed
// and is left out.
size_t TFragQuery::Examined(size_t from, size_t to) const {
  if (!FOptions.ADRKZ) return to - from;
  const std::string& text = FOptions.GrossKlein ? FIndex.FUpper : FIndex.FText;
  size_t examined = 0;
  for (size_t i = from; i < to; ++i)
    if (FIndex.FOffsets[i + 1] - FIndex.FOffsets[i] > 1 && text[FIndex.FOffsets[i]] == FOptions.ADRKZ) ++examined;
  return examined;
}

// Searches lines from up to but not including to, and appends to hits without clearing them, so a
// caller can search in portions.
size_t TFragQuery::Run(size_t from, size_t to, std::vector<uint32_t>& hits) const {
  to = std::min(to, FIndex.Count());
  if (from >= to) return 0;
  switch (FSource) {
    case TSource::None:
      break;
    case TSource::All:
      for (size_t i = from; i < to; ++i)
        if (Test(i)) hits.push_back(uint32_t(i));
      break;
    case TSource::List: {
      auto it = std::lower_bound(FCandidates.begin(), FCandidates.end(), uint32_t(from));
      for (; it != FCandidates.end() && *it < to; ++it)
        if (Test(*it)) hits.push_back(*it);
      break;
    }
    case TSource::Buffer: {
      const std::string& text = FOptions.GrossKlein ? FIndex.FUpper : FIndex.FText;
      const auto& offsets = FIndex.FOffsets;
      size_t p = offsets[from];
      const size_t end = offsets[to];
      while (p < end) {
        const void* found = memmem(text.data() + p, end - p, FBufferLiteral.data(), FBufferLiteral.size());
        if (!found) break;
        const size_t o = size_t(static_cast<const char*>(found) - text.data());
        const size_t line = size_t(std::upper_bound(offsets.begin(), offsets.end(), uint32_t(o)) - offsets.begin()) - 1;
        if (Test(line)) hits.push_back(uint32_t(line));
        // Goes on at the next line, so a line with several matches is listed once.
        p = offsets[line + 1];
      }
      break;
    }
  }
  return Examined(from, to);
}

std::vector<uint32_t> TFragQuery::RunAll() const {
  std::vector<uint32_t> hits;
  Run(0, FIndex.Count(), hits);
  return hits;
}
