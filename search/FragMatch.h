#pragma once
// The matchers of the fragment search, free of Qt and of any engine, so that the phone search
// and the benchmarks use the same code. Texts are bytes of code page 1252.
//
// Guarantees: WildcardMatch gives the results of the classic recursive glob (star, "?", sets
// with ranges and "^", sets that never match when unterminated or opened by "[" or "]") in
// O(text × pattern) time, never exponentially; FuzzyMatch scores by weighted 3- and 2/5-grams
// over the normalised text, with the 251-character limit.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace FragMatch {

// German upper-casing of code page 1252 (a-z, the accented small letters, š œ ž ÿ; ß stays).
extern const std::array<uint8_t, 256> kUpper1252;
// What NormalizeText does to one byte.
extern const std::array<uint8_t, 256> kNormalize;
// NormalizeText after upper-casing: the folding under which a hit of any search kind (plain,
// upper-cased or fuzzy) stays a hit; the in-memory index is built over it.
extern const std::array<uint8_t, 256> kFold;

std::string Upper1252(std::string_view text);
// Letters a-z upper-cased; codes 0-47 and : ; < = > ? [ ] become blanks; capital umlauts of
// the DOS (142, 153, 154) and Windows (196, 214, 220) sets become their small ones. Same length.
std::string NormalizeText(std::string_view text);

// A pattern compiled once for many lines.
class TWildcard {
 public:
  explicit TWildcard(std::string_view pattern);
  bool Match(std::string_view text) const;

 private:
  struct TItem {
    enum TKind : uint8_t { Star, Any, Set, Char } Kind;
    uint8_t Byte = 0;
    std::array<uint64_t, 4> Bits{};  // members of a set (already inverted for "^")
    bool Has(uint8_t c) const { return (Bits[c >> 6] >> (c & 63)) & 1u; }
  };
  bool One(const TItem& item, uint8_t c) const;
  std::vector<TItem> FItems;
  bool FNever = false;  // a set that can never match: the pattern matches nothing
};

bool WildcardMatch(std::string_view text, std::string_view pattern);

// n x hits of the n-grams of Word (normalised) in Line (normalised, blank in front); Weight
// receives the sum of n over the grams counted.
int CountGrams(std::string_view line, std::string_view word, int n, int& weight);
// The fuzzy score in percent of Line against Word (the word as the search wraps it); -1 when
// the line is too long or the word empty.
double FuzzyScore(std::string_view line, std::string_view word);
bool FuzzyMatch(std::string_view line, std::string_view word, int threshold);

// The grams a fuzzy word is scored by: size n, the normalised word (W characters).
std::vector<std::string> FuzzyGrams(std::string_view normalizedWord, int n);
int FuzzySecondSize(int wordLength);

// The words of a search text: split at every single blank (adjacent blanks give empty words),
// at most 50, each without "*" wrapped as "*" + word + "*". Empty for an empty text, "*", or
// blanks only.
std::vector<std::string> SplitSearchWords(std::string_view text);
// A wrapped word that is a plain substring (nothing but its wrapping stars, no "?" or "[");
// Literal receives the substring.
bool IsPlainWord(std::string_view word, std::string* literal = nullptr);

// Round(x) with a half to the even neighbour, for progress in percent.
int RoundHalfEven(double value);
inline int Percent(long long counter, long long total) {
  return total > 0 ? RoundHalfEven(double(counter) * 100.0 / double(total)) : 0;
}

}  // namespace FragMatch
