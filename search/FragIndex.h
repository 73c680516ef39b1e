#pragma once
// The loaded lines of one fragment file pair and the search over them, free of Qt.
//
// The lines sit in one byte buffer (code page 1252, each line followed by '\n'), beside it an
// upper-cased copy and the lines' start offsets. At load a trigram index is built over the
// folded text (FragMatch::kFold of a blank and the line): for every trigram the ascending
// list of lines that hold it. A query takes its candidates from the rarest trigram of its most
// selective plain word, or from the trigram counts of a fuzzy word, or scans the buffer; the
// matchers then confirm each candidate, so the results are those of testing every line.
//
// An index is immutable once built and may be searched from several threads at a time.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FragMatch.h"

class TFragIndex {
 public:
  TFragIndex() = default;

  // Splits a .DAT and a .DNT file's bytes into lines (CR LF, a lone LF accepted), pairs them
  // and builds the index. A line without a position (a .DNT shorter than its .DAT, or a
  // position that is no decimal number > 0) is dropped and counted in Dropped().
  void Load(std::string_view datBytes, std::string_view dntBytes);
  // From lines already paired.
  void Assign(const std::vector<std::string>& lines, const std::vector<int32_t>& positions);

  size_t Count() const { return FPositions.size(); }
  std::string_view Line(size_t i) const {
    return std::string_view(FText).substr(FOffsets[i], FOffsets[i + 1] - FOffsets[i] - 1);
  }
  std::string_view UpperLine(size_t i) const {
    return std::string_view(FUpper).substr(FOffsets[i], FOffsets[i + 1] - FOffsets[i] - 1);
  }
  int32_t Position(size_t i) const { return FPositions[i]; }
  int Dropped() const { return FDropped; }
  size_t MemoryBytes() const;

  // The posting list of a trigram of folded bytes (empty when none holds it).
  std::pair<const uint32_t*, size_t> Postings(const uint8_t* folded3) const;

 private:
  friend class TFragQuery;
  void BuildIndex();
  int Code(uint8_t folded) const { return FCode[folded]; }

  std::string FText, FUpper;
  std::vector<uint32_t> FOffsets;  // Count() + 1 entries
  std::vector<int32_t> FPositions;
  int FDropped = 0;

  // Trigram index: folded byte -> code (-1 when no line holds it), A codes, A^3 slots.
  std::array<int16_t, 256> FCode{};
  int FAlphabet = 0;
  std::vector<uint32_t> FStart;     // A^3 + 1
  std::vector<uint32_t> FPostings;  // line numbers
};

struct TFragOptions {
  std::string SuchWort;  // code page 1252
  bool GrossKlein = false;
  bool Unscharf = false;
  int Genau = 100;
  char ADRKZ = 0;
};

// One search over an index, run range by range so that the caller can report progress and
// stop between ranges.
class TFragQuery {
 public:
  TFragQuery(const TFragIndex& index, const TFragOptions& options);

  // Nothing to search (empty text, "*", blanks only): no line matches.
  bool Empty() const { return FWords.empty(); }
  const std::vector<std::string>& Words() const { return FWords; }

  // Tests the lines From..To-1 and appends the hits' line numbers; returns how many lines
  // were examined (lines the address-kind filter passes).
  size_t Run(size_t from, size_t to, std::vector<uint32_t>& hits) const;
  // The whole index at once.
  std::vector<uint32_t> RunAll() const;

 private:
  enum class TSource { None, All, Buffer, List };
  bool Test(size_t line) const;
  size_t Examined(size_t from, size_t to) const;

  const TFragIndex& FIndex;
  TFragOptions FOptions;
  std::vector<std::string> FWords;  // as matched (upper-cased with GrossKlein)
  std::vector<std::unique_ptr<FragMatch::TWildcard>> FPatterns;  // null for plain words
  std::vector<std::string> FLiterals;                            // of plain words
  TSource FSource = TSource::All;
  std::string FBufferLiteral;          // Buffer: the literal found on the whole buffer
  std::vector<uint32_t> FCandidates;   // List: ascending line numbers
};
