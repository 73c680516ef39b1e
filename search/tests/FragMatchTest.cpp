// The matchers and the in-memory index: worked cases as tables, and the index against testing
// every line on random lines and words.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "FragIndex.h"
#include "FragMatch.h"

using namespace FragMatch;

namespace {

// Takes the bytes as numbers so that a test string can hold 0 and code page bytes above 127
// whatever the encoding of the source; a plain literal would end at the first 0.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}

// The recursive glob as the words describe it, for comparison with the linear matcher.
bool Reference(const char* t, const char* te, const char* p, const char* pe) {
  if (p == pe) return t == te;
  // A star tries each rest of the text, the empty one included (s runs up to te), which is simple
  // to trust but exponential with many stars; so it is used on short strings only.
  if (*p == '*') {
    if (p + 1 == pe) return true;
    for (const char* s = t; s <= te; ++s)
      if (Reference(s, te, p + 1, pe)) return true;
    return false;
  }
  // From here each pattern element needs one character, so an exhausted text fails: "ab" against
  // "ab[b]" is false.
  if (t == te) return false;
  if (*p == '?') return Reference(t + 1, te, p + 1, pe);
  if (*p == '[') {
    const char* q = p + 1;
    bool invert = false;
    if (q < pe && *q == '^') {
      invert = true;
      ++q;
    }
    // A class that is empty or begins with a bracket, also after '^', matches nothing: "a[]c" and
    // "a[[]c" both fail.
    if (q == pe || *q == '[' || *q == ']') return false;
    bool in = false;
    while (q < pe && *q != ']') {
      // A '-' forms a range only with a character other than ']' behind it. In "[x-]" it stands
      // for itself, so "a-c" matches "a[x-]c".
      if (q + 2 < pe && q[1] == '-' && q[2] != ']') {
        // Compared unsigned, because with a signed char the bytes above 127 would sort below the
        // ASCII letters.
        if (uint8_t(*t) >= uint8_t(q[0]) && uint8_t(*t) <= uint8_t(q[2])) in = true;
        q += 3;
      } else {
        if (*t == *q) in = true;
        ++q;
      }
    }
    // A class without its closing bracket fails even when the character was already found in it:
    // "abc" against "a[b" is false.
    if (q == pe) return false;
    if (in == invert) return false;
    return Reference(t + 1, te, q + 1, pe);
  }
  return *t == *p && Reference(t + 1, te, p + 1, pe);
}

}  // namespace

// Each character is replaced by exactly one other, so the length stays: the comma and the blank in
// "GmbH, 10001" give two blanks. ASCII letters go up while capital umlauts go down, as in 196 to
// 228.
TEST(FragMatch, NormalizeText) {
  struct Case {
    std::string In, Out;
  };
  const Case cases[] = {
      {"abcxyz", "ABCXYZ"},
      {"ABC019", "ABC019"},
      {B({0, 9, 31, 32, 33, 47}), "      "},
      {":;<=>?[]", "        "},
      {"@\\^_`{|}~", "@\\^_`{|}~"},
      {B({142, 153, 154}), B({132, 148, 129})},
      {B({196, 214, 220}), B({228, 246, 252})},
      {B({228, 246, 252, 223}), B({228, 246, 252, 223})},
      {"Meyer-GmbH, 10001", "MEYER GMBH  10001"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeText(c.In), c.Out) << c.In;
}

TEST(FragMatch, Upper1252) {
  EXPECT_EQ(Upper1252(B({'m', 0xFC, 'l', 'l', 'e', 'r'})), B({'M', 0xDC, 'L', 'L', 'E', 'R'}));
  // The capital is not simply 0x20 lower everywhere: 0xDF and 0xF7 have none in code page 1252 and
  // stay, and 0xFF goes to 0x9F.
  EXPECT_EQ(Upper1252(B({0xE4, 0xF6, 0xDF, 0xF7, 0xFF})), B({0xC4, 0xD6, 0xDF, 0xF7, 0x9F}));
}

TEST(FragMatch, WildcardCases) {
  struct Case {
    const char* Text;
    const char* Pattern;
    bool Match;
  };
  const Case cases[] = {
      {"10001 Meyer", "10*", true},      {"2 10001", "10*", false},     {"abc", "a?c", true},
      {"ac", "a?c", false},              {"ab", "ab?", false},          {"abc", "*", true},
      {"", "*", true},                   {"", "", true},                {"a", "", false},
      {"abc", "a[a-c]c", true},          {"adc", "a[a-c]c", false},     {"adc", "a[^a-c]c", true},
      {"abc", "a[^a-c]c", false},        {"a-c", "a[x-]c", true},       {"abc", "a[]c", false},
      {"a[c", "a[[]c", false},           {"abc", "a[b", false},         {"ab", "ab[b]", false},
      {"ab", "*[b]", true},              {"xMEYERx", "*MEYER*", true},  {"xMEYEx", "*MEYER*", false},
      {"MEY", "*MEY*", true},            {"mey er", "*mey*", true},     {"abc", "**", true},
      {"abc", "*b*c", true},             {"abc", "*c*b", false},        {"abc", "a*", true},
      {"abc", "[", false},               {"abc", "*[", false},
  };
  // The table is run through Reference as well, so that the random comparison in the next test
  // rests on a checked model.
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.Text, c.Pattern), c.Match) << c.Text << " / " << c.Pattern;
    EXPECT_EQ(Reference(c.Text, c.Text + strlen(c.Text), c.Pattern, c.Pattern + strlen(c.Pattern)), c.Match)
        << "reference " << c.Text << " / " << c.Pattern;
  }
}

TEST(FragMatch, WildcardAgreesWithRecursiveGlob) {
  // The fixed seed gives the same cases in every run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Mostly special characters, so that broken classes, stray brackets and runs of stars turn up
  // often in patterns of at most six characters.
  const std::string alphabet = "ab-^[]*?";
  for (int i = 0; i < 20000; ++i) {
    std::string text, pattern;
    for (int k = int(rng() % 8); k > 0; --k) text.push_back("ab-c"[rng() % 4]);
    for (int k = int(rng() % 7); k > 0; --k) pattern.push_back(alphabet[rng() % alphabet.size()]);
    const bool ref = Reference(text.data(), text.data() + text.size(), pattern.data(), pattern.data() + pattern.size());
    ASSERT_EQ(WildcardMatch(text, pattern), ref) << text << " / " << pattern;
  }
}

// The text has no C, so the match must fail, and a matcher that retries every star would go
// through the ways to place 40 stars in 4000 characters. The time limit is generous and only
// catches that kind of growth.
TEST(FragMatch, WildcardHasNoExponentialBacktracking) {
  const std::string text(4000, 'A');
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*A";
  pattern += "*C";
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(WildcardMatch(text, pattern));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(FragMatch, FuzzyWorkedExample) {
  // " MAYER " has five grams of length 3, of which "YER" and "ER " occur in the line: 2 * 3 = 6 of
  // 15. Its three grams of length 5 do not occur: 0 of 15. Together that is 6 of 30, or 20
  // percent.
  EXPECT_DOUBLE_EQ(FuzzyScore("10001 Meyer GmbH", "*MAYER*"), 20.0);
  EXPECT_DOUBLE_EQ(FuzzyScore("10001 Meyer GmbH", "*MEYER*"), 100.0);
  // The threshold itself still counts as a match: a score of 20 passes 20 and fails 21.
  EXPECT_TRUE(FuzzyMatch("10001 Meyer GmbH", "*MAYER*", 20));
  EXPECT_FALSE(FuzzyMatch("10001 Meyer GmbH", "*MAYER*", 21));
  int weight = 0;
  EXPECT_EQ(CountGrams(" 10001 MEYER GMBH", " MAYER ", 3, weight), 6);
  EXPECT_EQ(weight, 15);
  EXPECT_EQ(CountGrams(" 10001 MEYER GMBH", " MAYER ", 5, weight), 0);
  // The weight is set by each call, not added up; otherwise it would be 30 here.
  EXPECT_EQ(weight, 15);
}

// Thresholds outside 1 to 100 and an empty word never match. A line may have 251 characters; with
// one more it is refused even at threshold 1, although it contains the word.
TEST(FragMatch, FuzzyLimits) {
  EXPECT_FALSE(FuzzyMatch("10001 Meyer GmbH", "*MEYER*", 0));
  EXPECT_FALSE(FuzzyMatch("10001 Meyer GmbH", "*MEYER*", 101));
  EXPECT_FALSE(FuzzyMatch("10001 Meyer GmbH", "", 50));
  const std::string l251 = "MEYER " + std::string(245, 'x');
  const std::string l252 = l251 + "x";
  ASSERT_EQ(l251.size(), 251u);
  EXPECT_TRUE(FuzzyMatch(l251, "*MEYER*", 100));
  EXPECT_FALSE(FuzzyMatch(l252, "*MEYER*", 1));
}

TEST(FragMatch, FuzzyGramsSkipTheGap) {
  using V = std::vector<std::string>;
  // A gram whose second-to-last character is a blank (and whose first is not) ends in the gap
  // between two words: it is skipped and the walk goes on at that blank.
  EXPECT_EQ(FuzzyGrams("ABC DEFG", 5), (V{" DEFG"}));
  // "B C" is the gram left out: its middle character is the blank, so the walk jumps there and
  // continues with " CD".
  EXPECT_EQ(FuzzyGrams("AB CDEF", 3), (V{"AB ", " CD", "CDE", "DEF"}));
  // " AB C" also has a blank in second-to-last place but is kept, because it begins with a blank.
  EXPECT_EQ(FuzzyGrams(" AB CD ", 5), (V{" AB C", "AB CD", "B CD "}));
  // A text shorter than the gram length is its own single gram.
  EXPECT_EQ(FuzzyGrams(" X", 3), (V{" X"}));
}

// A word without a star is wrapped in stars, one with a star stays as typed and is thereby
// anchored. A blank directly after another or at the start yields the empty word "**", a trailing
// one yields nothing, and a text of only blanks or a lone star gives no words at all.
TEST(FragMatch, SplitSearchWords) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitSearchWords("mey  er"), (V{"*mey*", "**", "*er*"}));
  EXPECT_EQ(SplitSearchWords("10*"), (V{"10*"}));
  EXPECT_EQ(SplitSearchWords("mey "), (V{"*mey*"}));
  EXPECT_EQ(SplitSearchWords(" mey"), (V{"**", "*mey*"}));
  EXPECT_TRUE(SplitSearchWords("").empty());
  EXPECT_TRUE(SplitSearchWords("*").empty());
  EXPECT_TRUE(SplitSearchWords("    ").empty());
  std::string many;
  for (int i = 0; i < 60; ++i) many += "w" + std::to_string(i) + " ";
  // Words beyond the fiftieth are dropped without an error.
  EXPECT_EQ(SplitSearchWords(many).size(), 50u);
  std::string lit;
  EXPECT_TRUE(IsPlainWord("*mey*", &lit));
  EXPECT_EQ(lit, "mey");
  EXPECT_FALSE(IsPlainWord("*m?y*"));
  EXPECT_FALSE(IsPlainWord("10*"));
}

TEST(FragMatch, PercentRoundsHalfToEven) {
  EXPECT_EQ(Percent(1, 8), 12);   // 12.5
  EXPECT_EQ(Percent(3, 8), 38);   // 37.5
  EXPECT_EQ(Percent(1, 3), 33);
  // A total of zero gives 0 instead of a division by zero.
  EXPECT_EQ(Percent(5, 0), 0);
}

// Lines and positions are paired by order. Only the first line has a usable position; 0, "x" and
// the missing fourth entry each cost their line, so three are dropped.
TEST(FragIndex, LoadDropsLinesWithoutPosition) {
  TFragIndex index;
  index.Load("D 1 a\r\nD 2 b\r\nD 3 c\r\nD 4 d\r\n", "11\r\n0\r\nx\r\n");
  ASSERT_EQ(index.Count(), 1u);
  EXPECT_EQ(index.Line(0), "D 1 a");
  EXPECT_EQ(index.Position(0), 11);
  EXPECT_EQ(index.Dropped(), 3);
}

// The index's candidates never lose a hit: every query against testing each line.
TEST(FragIndex, QueriesAgreeWithTestingEveryLine) {
  std::mt19937 rng(11);
  const char* names[] = {"Meyer", "Mayer", "M\xFCller", "MÜLLER", "Oberholzner", "Schmidt", "Bauer", "Holz"};
  std::vector<std::string> lines;
  std::vector<int32_t> positions;
  for (int i = 0; i < 3000; ++i) {
    std::string l;
    l += "DKP"[rng() % 3];
    l += " " + std::to_string(10000 + rng() % 90000) + " " + names[rng() % 8] + " " + names[rng() % 8];
    if (rng() % 5 == 0) l += " 12345";
    // These lines are over the 251 characters of the fuzzy match and have no kind letter, so the
    // index must leave them out of fuzzy and filtered queries but still find them with wildcards.
    if (rng() % 50 == 0) l = std::string(260, 'm') + " Meyer";
    lines.push_back(l);
    positions.push_back(i + 1);
  }
  TFragIndex index;
  index.Assign(lines, positions);
  const char* words[] = {"oberholzner", "Oberholzner", "12345", "Meyer", "ey", "er  hol", "10*", "D 1*",
                         "M?yer", "[MB]a", "", "*", "   ", "holz ober", "\xFC", "xyzq", "mey  er"};
  for (const char* w : words)
    for (bool gk : {false, true})
      for (char kz : {char(0), 'K'})
        for (bool fuzzy : {false, true}) {
          TFragOptions o;
          o.SuchWort = w;
          o.GrossKlein = gk;
          o.ADRKZ = kz;
          o.Unscharf = fuzzy;
          o.Genau = fuzzy ? 80 : 100;
          const TFragQuery q(index, o);
          std::vector<uint32_t> expected;
          // Without regard to case, both sides are raised: the search text here and the line
          // through UpperLine.
          const auto words2 = SplitSearchWords(gk ? Upper1252(w) : std::string(w));
          // Without the test for an empty word list every line would count as a hit, since the
          // flag below starts as true.
          for (size_t i = 0; i < index.Count() && !words2.empty(); ++i) {
            const std::string_view text = gk ? index.UpperLine(i) : index.Line(i);
            if (kz && (text.empty() || text[0] != kz)) continue;
            bool all = true;
            for (const auto& word : words2)
              all = all && (fuzzy ? FuzzyMatch(text, word, o.Genau) : WildcardMatch(text, word));
            if (all) expected.push_back(uint32_t(i));
          }
          std::vector<uint32_t> chunked;
          // Run adds to the vector and is given an end beyond the last line: the last block asks
          // for 2910 to 3007 of 3000 lines. The blocks joined must equal RunAll, in the same
          // order.
          for (size_t from = 0; from < index.Count(); from += 97) q.Run(from, from + 97, chunked);
          EXPECT_EQ(q.RunAll(), expected) << w << " gk=" << gk << " kz=" << int(kz) << " fuzzy=" << fuzzy;
          EXPECT_EQ(chunked, expected) << w;
        }
}
