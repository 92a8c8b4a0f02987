#include "vesk2/scoring/dna_splits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vesk2 {
namespace {

PatternCounts letter_patterns(const DnaCounts& counts) {
  PatternCounts patterns;
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    if (counts[p] == 0.0) continue;
    std::string pattern;
    for (int shift = 6; shift >= 0; shift -= 2) pattern += kDnaLetters[(p >> shift) & 3];
    patterns[pattern] = static_cast<std::uint64_t>(counts[p]);
  }
  return patterns;
}

struct CountsCase {
  std::string label;
  DnaCounts counts;
};

// Whole counts up to `most` in a share `filled` of the cells.
DnaCounts random_counts(double filled, std::uint64_t most, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<std::uint64_t> count(1, most);
  DnaCounts counts{};
  for (double& c : counts) c = unit(generator) < filled ? static_cast<double>(count(generator)) : 0.0;
  return counts;
}

std::vector<CountsCase> assorted_counts() {
  std::vector<CountsCase> cases;
  const double shares[] = {1.0, 0.5, 0.1, 0.03, 0.01};
  const std::uint64_t most[] = {1, 3, 1000};
  unsigned seed = 1;
  for (const double filled : shares) {
    for (const std::uint64_t m : most) {
      for (int draw = 0; draw < 4; ++draw) {
        cases.push_back(
            {"share " + std::to_string(filled) + ", counts to " + std::to_string(m) + ", draw " + std::to_string(draw),
             random_counts(filled, m, seed++)});
      }
    }
  }
  cases.push_back({"no counts", DnaCounts{}});
  for (const std::size_t cell : {std::size_t{0}, std::size_t{27}, std::size_t{255}}) {
    for (const double c : {1.0, 2.0, 3.0, 5000.0}) {
      DnaCounts single{};
      single[cell] = c;
      cases.push_back({"single cell " + std::to_string(cell) + " of " + std::to_string(c), single});
    }
  }
  DnaCounts diagonal{};
  for (std::size_t x = 0; x < kDnaStates; ++x) diagonal[dna_pattern(x, x, x, x)] = 100.0;
  cases.push_back({"constant columns", diagonal});
  return cases;
}

TEST(ScoreDnaSplitsExactly, EqualsScoreSplitsOnTheLettersBitForBit) {
  for (const CountsCase& c : assorted_counts()) {
    SCOPED_TRACE(c.label);
    const PatternCounts patterns = letter_patterns(c.counts);
    for (const int partitions : {1, 2, 3}) {
      SCOPED_TRACE(partitions);
      EXPECT_EQ(score_dna_splits_exactly(c.counts, partitions), score_splits(patterns, partitions));
    }
  }
}

}  // namespace
}  // namespace vesk2
