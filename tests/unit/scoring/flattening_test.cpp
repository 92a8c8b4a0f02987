#include "vesk2/scoring/flattening.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "random_patterns.h"
#include "reference_scoring.h"
#include "report.h"

namespace vesk2 {
namespace {

const Split& split_12_34 = kSplits[0];
const Split& split_13_24 = kSplits[1];
const Split& split_14_23 = kSplits[2];

arma::mat flatten(const PatternCounts& counts, const Split& split) {
  return Flattening(counts, split.row_taxa, split.col_taxa);
}

void expect_matrix(const arma::mat& actual, const arma::mat& expected) {
  ASSERT_EQ(actual.n_rows, expected.n_rows);
  ASSERT_EQ(actual.n_cols, expected.n_cols);
  EXPECT_TRUE(arma::approx_equal(actual, expected, "absdiff", 0.0)) << actual;
}

TEST(Decomp, KeysAreBase256PlaceValuesOfUnsignedBytes) {
  EXPECT_EQ(Decomp("ACGT", {0, 1}, {2, 3}).row_key, 65LL * 16777216 + 67 * 65536);
  EXPECT_EQ(Decomp("ACGT", {0, 1}, {2, 3}).col_key, 71 * 256 + 84);
  EXPECT_EQ(Decomp("\xff\xff\xff\xff", {0, 3}, {1, 2}).row_key, 255LL * 16777216 + 255);
  EXPECT_EQ(Decomp("AAAA", {}, {}).row_key, 0);
}

TEST(Flattening, WorkedExample) {
  const PatternCounts counts = {{"AAAA", 2}, {"AACC", 1}, {"ACGT", 1}, {"CCAA", 1}, {"GTAC", 1}};
  // Columns by first appearance: AA, CC, GT, AC.
  expect_matrix(flatten(counts, split_12_34), {{2, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}});
  const arma::mat diagonal = arma::diagmat(arma::vec{2, 1, 1, 1, 1});
  expect_matrix(flatten(counts, split_13_24), diagonal);
  expect_matrix(flatten(counts, split_14_23), diagonal);
}

TEST(Flattening, SmallTables) {
  EXPECT_EQ(flatten({}, split_12_34).n_elem, 0u);
  expect_matrix(flatten({{"ACGT", 7}}, split_14_23), arma::mat(1, 1, arma::fill::value(7)));
  // Case matters: a and A are different characters with different keys.
  expect_matrix(flatten({{"AAaA", 3}, {"CAAA", 1}}, split_13_24), arma::vec{3, 1});
  expect_matrix(flatten({{"AAaA", 3}, {"CAAA", 1}}, split_12_34), {{3, 0}, {0, 1}});
  // A fifth taxon does not enter the keys: its patterns add up in one cell.
  expect_matrix(flatten({{"AAAAA", 2}, {"AAAAC", 5}}, split_12_34), arma::mat(1, 1, arma::fill::value(7)));
  // CR sorts before every printable byte, so its row and column come first.
  expect_matrix(flatten({{"\r\r\r\r", 4}, {"AAAA", 9}}, split_12_34), {{4, 0}, {0, 9}});
}

TEST(Flattening, CountsBeyondThirtyTwoBitsStayExact) {
  const std::uint64_t big = 3000000007ull;
  const arma::mat matrix = flatten({{"AAAA", big}, {"AACC", big + 2}}, split_12_34);
  EXPECT_EQ(matrix(0, 0), 3000000007.0);
  EXPECT_EQ(matrix(0, 1), 3000000009.0);
}

TEST(Flattening, EveryPatternOverACGTNGapHasItsOwnCell) {
  const std::string alphabet = "-ACGNT";
  PatternCounts counts;
  std::uint64_t columns = 0;
  for (char a : alphabet)
    for (char b : alphabet)
      for (char c : alphabet)
        for (char d : alphabet) counts[{a, b, c, d}] = ++columns;
  const std::uint64_t total = columns * (columns + 1) / 2;
  for (const Split& split : kSplits) {
    const arma::mat matrix = flatten(counts, split);
    EXPECT_EQ(matrix.n_rows, 36u);
    EXPECT_EQ(matrix.n_cols, 36u);
    EXPECT_EQ(arma::accu(matrix), static_cast<double>(total));
    EXPECT_EQ(arma::min(arma::vectorise(matrix)), 1.0);  // no cell empty, none shared
  }
}

void expect_same_bits(const arma::mat& actual, const arma::mat& expected) {
  ASSERT_EQ(actual.n_rows, expected.n_rows);
  ASSERT_EQ(actual.n_cols, expected.n_cols);
  if (actual.is_empty()) return;  // an empty matrix may hold no memory at all, and memcmp takes none
  EXPECT_EQ(std::memcmp(actual.memptr(), expected.memptr(), actual.n_elem * sizeof(double)), 0) << actual;
}

// The three splits, and sides of other sizes and orders, all valid for four taxa.
const std::vector<Split> kOracleSplits = {
    kSplits[0], kSplits[1], kSplits[2], {{1, 0}, {3, 2}}, {{0, 1, 2}, {3}}, {{}, {0, 1, 2, 3}}, {{2}, {1, 3, 0}},
};

TEST(Flattening, SameBitsAsPlainMaps) {
  for (const LabelledCounts& table : assorted_pattern_tables()) {
    for (std::size_t s = 0; s < kOracleSplits.size(); ++s) {
      SCOPED_TRACE(std::string(table.label) + ", split " + std::to_string(s));
      expect_same_bits(flatten(table.counts, kOracleSplits[s]), reference::flattening(table.counts, kOracleSplits[s]));
    }
  }
}

// Each thread keeps its own tables, left clean for the next call.
TEST(Flattening, ConcurrentCallsOnDifferentTables) {
  const std::vector<LabelledCounts> tables = assorted_pattern_tables();
  std::vector<std::vector<arma::mat>> results(tables.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) results[t].push_back(flatten(tables[t].counts, kSplits[round % 3]));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    SCOPED_TRACE(tables[t].label);
    for (int round = 0; round < 20; ++round) {
      expect_same_bits(results[t][round], reference::flattening(tables[t].counts, kSplits[round % 3]));
    }
  }
}

}  // namespace
}  // namespace vesk2
