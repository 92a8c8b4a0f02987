#include "vesk2/quartets/quartet_set.h"

#include <gtest/gtest.h>

#include <set>

#include "every_quartet.h"
#include "vesk2/common/input_error.h"

namespace {

using vesk2::Quartet;
using vesk2::QuartetSet;

using vesk2::every_quartet;

std::vector<Quartet> taken(const QuartetSet& set, std::size_t block) {
  std::vector<Quartet> all;
  std::vector<Quartet> part;
  for (std::uint64_t first = 0; first < set.size(); first += block) {
    set.take(first, block, part);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST(QuartetSet, AllIsLexicographicInBlocksOfAnySize) {
  for (const std::size_t n : {4u, 5u, 9u, 13u}) {
    const std::vector<Quartet> expected = every_quartet(n);
    ASSERT_EQ(vesk2::quartet_count(n), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) ASSERT_EQ(vesk2::quartet_of_rank(r, n), expected[r]) << r;
    for (const std::size_t block : {1u, 7u, 64u}) EXPECT_EQ(taken(QuartetSet::all(n), block), expected);
  }
}

TEST(QuartetSet, CountsAndRanksAtTheEdgeOf64Bits) {
  EXPECT_EQ(vesk2::quartet_count(3), 0u);
  EXPECT_EQ(vesk2::quartet_count(500), 2573031125u);
  // C(n, 4) for n = 100000 is about 4.2e18, still within 64 bits.
  const std::uint64_t big = vesk2::quartet_count(100000);
  EXPECT_EQ(big, 4166416671249975000u);
  EXPECT_EQ(vesk2::quartet_of_rank(0, 100000), (Quartet{0, 1, 2, 3}));
  EXPECT_EQ(vesk2::quartet_of_rank(big - 1, 100000), (Quartet{99996, 99997, 99998, 99999}));
  EXPECT_THROW(vesk2::quartet_count(200000), vesk2::InputError);
}

// 10,000 quartets for each of the taxa - 3 internal branches, or all of them
// where there are fewer: C(63, 4) = 595,665 < 600,000 < C(64, 4) = 635,376.
TEST(QuartetSet, RecommendedRandomQuartetsAreTenThousandPerBranchAtMostAll) {
  const std::vector<std::pair<std::size_t, std::uint64_t>> cases = {
      {3, 0}, {4, 1}, {12, 495}, {63, 595665}, {64, 610000}, {100, 970000}, {5000, 49970000}};
  for (const auto& [taxa, recommended] : cases) {
    EXPECT_EQ(vesk2::recommended_random_quartets(taxa), recommended) << taxa;
  }
}

TEST(QuartetSet, RandomIsDistinctDeterministicAndSeeded) {
  const auto a = taken(QuartetSet::random(30, 500, 1), 64);
  const std::set<Quartet> distinct(a.begin(), a.end());
  EXPECT_EQ(distinct.size(), 500u);
  for (const Quartet& q : a) {
    EXPECT_TRUE(q[0] < q[1] && q[1] < q[2] && q[2] < q[3] && q[3] < 30);
  }
  EXPECT_EQ(taken(QuartetSet::random(30, 500, 1), 7), a);
  EXPECT_NE(taken(QuartetSet::random(30, 500, 2), 64), a);
  // All of them: a permutation of the whole set.
  const auto whole = taken(QuartetSet::random(9, 126, 5), 64);
  EXPECT_EQ(std::set<Quartet>(whole.begin(), whole.end()).size(), 126u);
  EXPECT_THROW(QuartetSet::random(9, 127, 5), vesk2::InputError);
}

// Each of the C(6,4) = 15 quartets drawn 3 at a time should show up in about
// a fifth of the draws; a biased mapping of draws to ranks would not.
TEST(QuartetSet, RandomIsRoughlyUniform) {
  std::map<Quartet, int> seen;
  const int draws = 3000;
  for (int seed = 0; seed < draws; ++seed) {
    for (const Quartet& q : taken(QuartetSet::random(6, 3, static_cast<std::uint64_t>(seed)), 64)) ++seen[q];
  }
  ASSERT_EQ(seen.size(), 15u);
  for (const auto& [q, times] : seen) EXPECT_NEAR(times, draws / 5, 90);
}

TEST(QuartetSet, TaxaOutsideTheSet) {
  using Taxa = std::vector<std::size_t>;
  EXPECT_EQ(vesk2::taxa_outside(vesk2::QuartetSet::all(9), 9), Taxa{});
  EXPECT_EQ(vesk2::taxa_outside(vesk2::QuartetSet::listed({{0, 2, 4, 6}, {1, 2, 4, 7}}), 9), (Taxa{3, 5, 8}));
  // Two quartets hold eight taxa at most.
  EXPECT_GE(vesk2::taxa_outside(vesk2::QuartetSet::random(12, 2, 1), 12).size(), 4u);
}

TEST(QuartetFile, OrderKeptTaxaSortedCommasAndComments) {
  const std::unordered_map<std::string, std::size_t> index{{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}};
  const auto quartets =
      vesk2::parse_quartet_file("# header\ne,d,c,b\n\n a b  c\td # four\r\nb,c d,e\n", "q.txt", index);
  EXPECT_EQ(quartets, (std::vector<Quartet>{{1, 2, 3, 4}, {0, 1, 2, 3}, {1, 2, 3, 4}}));
}

TEST(QuartetFile, QuotedNamesHoldWhiteSpaceCommasAndHashes) {
  const std::unordered_map<std::string, std::size_t> index{{"a b", 0}, {"c,d", 1}, {"e#f", 2}, {"it's", 3}, {"g", 4}};
  const auto quartets =
      vesk2::parse_quartet_file("'a b' 'c,d','e#f' 'it''s' # x\n'e#f',g,'a b','c,d'\n", "q.txt", index);
  EXPECT_EQ(quartets, (std::vector<Quartet>{{0, 1, 2, 3}, {0, 1, 2, 4}}));
}

TEST(QuartetFile, SplitLinesWithOrWithoutTheirWeight) {
  const std::unordered_map<std::string, std::size_t> index{{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}};
  const auto quartets = vesk2::parse_quartet_file(
      "a,b|c,d:0.5\ne , d|c,b\n  b,e | a,c : 1e-3 # a weight\n'e','a'|'b','c':1\n", "q.txt", index);
  EXPECT_EQ(quartets, (std::vector<Quartet>{{0, 1, 2, 3}, {1, 2, 3, 4}, {0, 1, 2, 4}, {0, 1, 2, 4}}));
}

// Four names that white space or commas separate, all of them known, read as
// they always have, `|` and `:` in them or not.
TEST(QuartetFile, KnownNamesWithBarsAndColonsReadAsFourNames) {
  const std::unordered_map<std::string, std::size_t> index{{"a|1", 0}, {"b:2", 1}, {"c", 2}, {"d", 3}, {"|e", 4}};
  const auto quartets = vesk2::parse_quartet_file("a|1 b:2 c d\nc,d,a|1,b:2\na|1,d |e,c\n", "q.txt", index);
  EXPECT_EQ(quartets, (std::vector<Quartet>{{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 2, 3, 4}}));
}

TEST(QuartetFile, SplitLineQuotesAllFourNamesWhenOneNeedsIt) {
  EXPECT_EQ(vesk2::split_line({"a", "b|", "c", "d"}), "'a','b|'|'c','d'");
  EXPECT_EQ(vesk2::split_line({"a", "o'brien", "x.y", "d"}), "a,o'brien|x.y,d");
  EXPECT_EQ(vesk2::split_line({"it's", "", "'q", "#"}), "'it''s',''|'''q','#'");
}

// Each split line read back gives its four names' quartet; among the names
// are those that "a,b|'c d',e:0.5" would give if cut at commas alone.
TEST(QuartetFile, SplitLinesReadBackWhateverTheNames) {
  const std::vector<std::string> names = {"a",   "b",   "c d", "e",    "b|'c",  "d'", "e:0.5",   "x,y",
                                          "p:q", "r|s", "#t",  "it's", "'lead", "",   "tab\tin", "o'k"};
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t t = 0; t < names.size(); ++t) index.emplace(names[t], t);
  std::string text = vesk2::split_line({"a", "b", "c d", "e"}) + ":0.5\n";
  std::vector<Quartet> expected = {{0, 1, 2, 3}};
  for (std::size_t first = 0; first + 3 < names.size(); ++first) {
    const Quartet quartet = {first, first + 1, first + 2, first + 3};
    // The split 13|24, its names in that order.
    text += vesk2::split_line({names[quartet[0]], names[quartet[2]], names[quartet[1]], names[quartet[3]]}) + ":0.5\n";
    expected.push_back(quartet);
  }
  EXPECT_EQ(vesk2::parse_quartet_file(text, "q.txt", index), expected) << text;
}

TEST(QuartetFile, FaultsNameTheLine) {
  const std::unordered_map<std::string, std::size_t> index{
      {"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", vesk2::kNameOfTwoTaxa}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b c\n", "error: q.txt, line 1: a quartet is four names, not 3\n"},
      {"a b c d\na b c d e\n", "error: q.txt, line 2: a quartet is four names, not 5\n"},
      {"a b c x\n", "error: q.txt, line 1: x is neither a sequence nor a species\n"},
      {"\na b a d\n", "error: q.txt, line 2: a appears twice in one quartet\n"},
      {"a b c \x1b[2J\n", "error: q.txt, line 1: the file holds the byte 0x1b, not text\n"},
      {"# nothing\n\n", "error: q.txt holds no quartet\n"},
      {"a b c d\na b c 'd # e\n", "error: q.txt, line 2: a name in quotes has no closing quote\n"},
      {"a,b|c,x:1\n", "error: q.txt, line 1: x is neither a sequence nor a species\n"},
      {"a,b|c,a\n", "error: q.txt, line 1: a appears twice in one quartet\n"},
      {"a,b|c:1\n", "error: q.txt, line 1: a quartet is four names, not 2\n"},
      {"a,b|c,d:1:2\n", "error: q.txt, line 1: a quartet is four names, not 3\n"},
      {"'a','b'|'c','d\n", "error: q.txt, line 1: a name in quotes has no closing quote\n"},
      {"a b c d\n\na b e d\n", "error: q.txt, line 3: e is both a species and a sequence of another species\n"},
      {"e,b|c,d\n", "error: q.txt, line 1: e is both a species and a sequence of another species\n"},
  };
  for (const auto& [text, message] : cases) {
    try {
      vesk2::parse_quartet_file(text, "q.txt", index);
      ADD_FAILURE() << text;
    } catch (const vesk2::InputError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
}

}  // namespace
