/*
 * Folds case, matches globs and scores fuzzy hits on lines of code page 1252 bytes.
 * SplitSearchWords cuts a search text into star-wrapped words; IsPlainWord picks out those that
 * amount to a plain substring, and a TWildcard compiles a pattern once for many lines. The fuzzy
 * path takes the same wrapped words: FuzzyScore normalises both sides and weighs the grams of the
 * word that occur in the line. Apart from the constant tables no state is shared, so no call
 * depends on an earlier one.
 */
#include "FragMatch.h"

#include <cmath>
#include <cstring>

namespace FragMatch {

namespace {

constexpr std::array<uint8_t, 256> MakeUpper() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = uint8_t(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = uint8_t(c - 32);
  // 0xE0..0xFE lies 32 above 0xC0..0xDE. Without the exception the division sign 0xF7 would turn
  // into 0xD7, the multiplication sign; ß at 0xDF lies just below the range.
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) t[c] = uint8_t(c - 32);  // à..þ, but not the division sign
  t[0x9A] = 0x8A;  // š
  t[0x9C] = 0x8C;  // œ
  t[0x9E] = 0x8E;  // ž
  t[0xFF] = 0x9F;  // ÿ
  return t;
}

constexpr std::array<uint8_t, 256> MakeNormalize() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = uint8_t(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = uint8_t(c - 32);
  // '0' is code 48, so digits survive while '*', '-' and '.' turn into blanks. The wrapping stars
  // of a search word thereby become word borders for the grams.
  for (int c = 0; c < 48; ++c) t[c] = ' ';
  for (char c : {':', ';', '<', '=', '>', '?', '[', ']'}) t[uint8_t(c)] = ' ';
  t[142] = 132;
  t[153] = 148;
  t[154] = 129;
  t[196] = 228;
  t[214] = 246;
  t[220] = 252;
  return t;
}

// Upper-casing has to come first: é (233) and É (201) then both end at 201, whereas the
// normalising table alone would keep them apart. ä goes 228, 196, 228 and so meets Ä.
constexpr std::array<uint8_t, 256> MakeFold(const std::array<uint8_t, 256>& upper,
                                            const std::array<uint8_t, 256>& normalize) {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = normalize[upper[c]];
  return t;
}

std::string Map(std::string_view text, const std::array<uint8_t, 256>& table) {
  std::string out(text.size(), ' ');
  for (size_t i = 0; i < text.size(); ++i) out[i] = char(table[uint8_t(text[i])]);
  return out;
}

}  // namespace

const std::array<uint8_t, 256> kUpper1252 = MakeUpper();
const std::array<uint8_t, 256> kNormalize = MakeNormalize();
const std::array<uint8_t, 256> kFold = MakeFold(MakeUpper(), MakeNormalize());

std::string Upper1252(std::string_view text) { return Map(text, kUpper1252); }
std::string NormalizeText(std::string_view text) { return Map(text, kNormalize); }

// ---- wildcards ----------------------------------------------------------------------------

TWildcard::TWildcard(std::string_view pattern) {
  size_t p = 0;
  while (p < pattern.size()) {
    const uint8_t c = uint8_t(pattern[p]);
    TItem item{TItem::Char};
    if (c == '*') {
      item.Kind = TItem::Star;
      ++p;
    } else if (c == '?') {
      item.Kind = TItem::Any;
      ++p;
    } else if (c == '[') {
      ++p;
      bool invert = false;
      if (p < pattern.size() && pattern[p] == '^') {
        invert = true;
        ++p;
      }
      if (p >= pattern.size() || pattern[p] == '[' || pattern[p] == ']') {
        FNever = true;
        return;
      }
      bool closed = false;
      std::array<uint64_t, 4> bits{};
      auto add = [&bits](unsigned from, unsigned to) {
        for (unsigned x = from; x <= to; ++x) bits[x >> 6] |= uint64_t(1) << (x & 63);
      };
      while (p < pattern.size()) {
        const uint8_t a = uint8_t(pattern[p]);
        if (a == ']') {
          closed = true;
          ++p;
          break;
        }
        // A dash makes a range only between two members: in "[a-]" it is a member itself. A
        // reversed range such as "z-a" is consumed but adds nothing.
        if (p + 2 < pattern.size() && pattern[p + 1] == '-' && pattern[p + 2] != ']') {
          const uint8_t b = uint8_t(pattern[p + 2]);
          if (a <= b) add(a, b);
          p += 3;
        } else {
          add(a, a);
          ++p;
        }
      }
      if (!closed) {
        FNever = true;
        return;
      }
      if (invert)
        for (auto& w : bits) w = ~w;
      item.Kind = TItem::Set;
      item.Bits = bits;
    } else {
      item.Byte = c;
      ++p;
    }
    // Runs of stars mean one star.
    if (item.Kind == TItem::Star && !FItems.empty() && FItems.back().Kind == TItem::Star) continue;
    FItems.push_back(item);
  }
}

bool TWildcard::One(const TItem& item, uint8_t c) const {
  switch (item.Kind) {
    case TItem::Any: return true;
    case TItem::Set: return item.Has(c);
    case TItem::Char: return item.Byte == c;
    default: return false;
  }
}

// Every item but the star consumes exactly one character, so after a failure only the last
// star needs to move on: the earlier ones can never give a match the last one cannot.
bool TWildcard::Match(std::string_view text) const {
  if (FNever) return false;
  const size_t n = text.size(), m = FItems.size();
  size_t t = 0, p = 0, starP = SIZE_MAX, starT = 0;
  while (t < n) {
    if (p < m && FItems[p].Kind == TItem::Star) {
      starP = p++;
      starT = t;
      continue;
    }
    if (p < m && One(FItems[p], uint8_t(text[t]))) {
      ++p;
      ++t;
      continue;
    }
    if (starP == SIZE_MAX) return false;
    // The last star swallows one more character and the items behind it start afresh. "*ab" on
    // "aab": 'b' fails at offset 1, starT moves from 0 to 1, and "ab" then matches to the end.
    p = starP + 1;
    t = ++starT;
  }
  while (p < m && FItems[p].Kind == TItem::Star) ++p;
  return p == m;
}

bool WildcardMatch(std::string_view text, std::string_view pattern) { return TWildcard(pattern).Match(text); }

// ---- fuzzy ----------------------------------------------------------------------------------

int FuzzySecondSize(int wordLength) { return wordLength >= 7 ? 5 : 2; }

std::vector<std::string> FuzzyGrams(std::string_view word, int n) {
  std::vector<std::string> grams;
  const int w = int(word.size());
  const int last = std::max(1, w - n + 1);
  for (int i = 1; i <= last;) {
    std::string_view gram = word.substr(size_t(i - 1), size_t(n));
    // With n = 3, " AB CD " gives " AB", "AB ", " CD" and "CD "; "B C" is left out because it
    // spans the gap. A word shorter than n yields itself as its one gram, still weighted n.
    if (int(gram.size()) == n && n >= 2 && gram[size_t(n - 2)] == ' ' && gram[0] != ' ') {
      // A gram that ends in the gap between two words: go on at the gap.
      i = i + n - 2 > i ? i + n - 2 : i + 1;
      continue;
    }
    grams.emplace_back(gram);
    ++i;
  }
  return grams;
}

int CountGrams(std::string_view line, std::string_view word, int n, int& weight) {
  int hits = 0;
  weight = 0;
  for (const std::string& gram : FuzzyGrams(word, n)) {
    weight += n;
    if (line.find(gram) != std::string_view::npos) ++hits;
  }
  return n * hits;
}

// "*Bau*" becomes " BAU " and is scored against " BAUER": 2 of 3 trigrams hit (6 of 9) and 3 of 4
// bigrams (6 of 8), so the score is 12 / 17, about 70.6. A threshold of 70 accepts the line, 71
// does not.
double FuzzyScore(std::string_view line, std::string_view word) {
  if (word.empty()) return -1;
  const std::string w = NormalizeText(word);
  const int n2 = FuzzySecondSize(int(w.size()));
  if (line.size() > 251) return -1;
  std::string l;
  l.reserve(line.size() + 1);
  l.push_back(' ');
  l += NormalizeText(line);
  int w3 = 0, wn = 0;
  const int h3 = CountGrams(l, w, 3, w3);
  const int hn = CountGrams(l, w, n2, wn);
  if (w3 + wn == 0) return 0;
  return 100.0 * double(h3 + hn) / double(w3 + wn);
}

bool FuzzyMatch(std::string_view line, std::string_view word, int threshold) {
  if (threshold < 1 || threshold > 100 || word.empty()) return false;
  const double score = FuzzyScore(line, word);
  return score >= 0 && score >= threshold;
}

// ---- search words ---------------------------------------------------------------------------

std::vector<std::string> SplitSearchWords(std::string_view text) {
  std::vector<std::string> words;
  if (text.empty() || text == "*" || text.find_first_not_of(' ') == std::string_view::npos) return words;
  size_t start = 0;
  // "a  b" gives "a", "" and "b"; the empty word is later wrapped to "**", which matches any line.
  // A single trailing blank adds no word, and text after the fiftieth word is ignored.
  while (words.size() < 50) {
    const size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) {
      if (start < text.size()) words.emplace_back(text.substr(start));
      break;
    }
    words.emplace_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  for (auto& w : words)
    if (w.find('*') == std::string::npos) w = "*" + w + "*";
  return words;
}

bool IsPlainWord(std::string_view word, std::string* literal) {
  if (word.size() < 2 || word.front() != '*' || word.back() != '*') return false;
  const std::string_view inner = word.substr(1, word.size() - 2);
  if (inner.find_first_of("*?[") != std::string_view::npos) return false;
  if (literal) *literal = std::string(inner);
  return true;
}

int RoundHalfEven(double value) { return int(std::nearbyint(value)); }

}  // namespace FragMatch
