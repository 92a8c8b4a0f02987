#include "vesk2/scoring/peer_scores.h"

#include <gtest/gtest.h>

#include <armadillo>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vesk2 {
namespace {

constexpr float kInfinite = std::numeric_limits<float>::infinity();

struct Pattern {
  const char* letters;
  double count;
};

std::size_t state_of(char letter) { return static_cast<std::size_t>(std::string("ACGT").find(letter)); }

DnaCounts counts_of(const std::vector<Pattern>& patterns) {
  DnaCounts counts{};
  for (const Pattern& p : patterns) {
    const char* l = p.letters;
    counts[dna_pattern(state_of(l[0]), state_of(l[1]), state_of(l[2]), state_of(l[3]))] += p.count;
  }
  return counts;
}

// Whole counts up to `most` in a share `filled` of the cells.
DnaCounts random_counts(double filled, int most, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> count(1, most);
  DnaCounts counts{};
  for (double& c : counts) c = unit(generator) < filled ? count(generator) : 0.0;
  return counts;
}

std::vector<DnaCounts> assorted_counts() {
  std::vector<DnaCounts> tables;
  unsigned seed = 1;
  for (const double filled : {1.0, 0.5, 0.2, 0.05}) {
    for (const int most : {1, 5, 1000}) tables.push_back(random_counts(filled, most, seed++));
  }
  return tables;
}

// The states of pattern (x[0], x[1], x[2], x[3]) of a split, as its rows and columns.
struct Sides {
  std::size_t row;
  std::size_t col;
};

Sides sides_of(const std::size_t x[4], const Split& split) {
  return {x[split.row_taxa[0]] * 4 + x[split.row_taxa[1]], x[split.col_taxa[0]] * 4 + x[split.col_taxa[1]]};
}

arma::mat flattening_by_loops(const DnaCounts& counts, const Split& split) {
  arma::mat F(16, 16, arma::fill::zeros);
  std::size_t x[4];
  for (x[0] = 0; x[0] < 4; ++x[0]) {
    for (x[1] = 0; x[1] < 4; ++x[1]) {
      for (x[2] = 0; x[2] < 4; ++x[2]) {
        for (x[3] = 0; x[3] < 4; ++x[3]) {
          const Sides at = sides_of(x, split);
          F(at.row, at.col) += counts[dna_pattern(x[0], x[1], x[2], x[3])];
        }
      }
    }
  }
  return F;
}

arma::mat pair_table_by_loops(const DnaCounts& counts, std::size_t a, std::size_t b) {
  arma::mat table(4, 4, arma::fill::zeros);
  std::size_t x[4];
  for (x[0] = 0; x[0] < 4; ++x[0]) {
    for (x[1] = 0; x[1] < 4; ++x[1]) {
      for (x[2] = 0; x[2] < 4; ++x[2]) {
        for (x[3] = 0; x[3] < 4; ++x[3]) table(x[a], x[b]) += counts[dna_pattern(x[0], x[1], x[2], x[3])];
      }
    }
  }
  return table;
}

// -1/4 ln |det M| for M = D_a^-1/2 J D_b^-1/2, as the sum of the logarithms of
// its singular values, and the sign of det J apart.
double paralinear_by_singular_values(const arma::mat& table) {
  const arma::mat J = table / arma::accu(table);
  const arma::vec a = arma::sum(J, 1);
  const arma::vec b = arma::sum(J, 0).t();
  if (a.min() <= 0.0 || b.min() <= 0.0 || arma::det(J) <= 0.0) return std::numeric_limits<double>::infinity();
  const arma::mat M = arma::diagmat(1.0 / arma::sqrt(a)) * J * arma::diagmat(1.0 / arma::sqrt(b));
  return -0.25 * arma::accu(arma::log(arma::svd(M)));
}

TEST(SvdScore, HandComputedTails) {
  // Rows and columns of 12|34 and 14|23 each hold one of the five patterns:
  // singular values 5, 4, 3, 2, 1 and norm sqrt(55). 13|24 is [1 2 3 4; 5 0
  // 0 0], whose Gram matrix [30 5; 5 25] has eigenvalues 27.5 +- sqrt(31.25).
  const DnaCounts counts = counts_of({{"AAAA", 1}, {"ACAC", 2}, {"AGAG", 3}, {"ATAT", 4}, {"CACA", 5}});
  const float diagonal_rank4 = static_cast<float>(1.0 / std::sqrt(55.0));
  const float diagonal_rank1 = static_cast<float>(std::sqrt(30.0 / 55.0));
  const float two_rows_rank1 = static_cast<float>(std::sqrt((27.5 - std::sqrt(31.25)) / 55.0));
  struct Case {
    int rank;
    SplitValues scores;
  };
  for (const Case& c : std::vector<Case>{{1, {diagonal_rank1, two_rows_rank1, diagonal_rank1}},
                                         {4, {diagonal_rank4, 0.0f, diagonal_rank4}},
                                         {5, {0.0f, 0.0f, 0.0f}},
                                         {16, {0.0f, 0.0f, 0.0f}}}) {
    SCOPED_TRACE("rank " + std::to_string(c.rank));
    const SplitValues scores = svd_split_scores(counts, c.rank);
    for (int s = 0; s < 3; ++s) EXPECT_NEAR(scores[s], c.scores[s], 1e-6f);
  }
  EXPECT_EQ(svd_split_scores(DnaCounts{}, 4), (SplitValues{0.0f, 0.0f, 0.0f}));
}

TEST(SvdScore, EqualsTheRelativeTailOfAFlatteningBuiltByLoops) {
  for (const DnaCounts& counts : assorted_counts()) {
    for (int rank = 1; rank <= 16; ++rank) {
      const SplitValues scores = svd_split_scores(counts, rank);
      for (std::size_t s = 0; s < 3; ++s) {
        const arma::mat F = flattening_by_loops(counts, kSplits[s]);
        const arma::vec values = arma::svd(F);
        const double tail = arma::accu(arma::square(values.tail(16 - static_cast<arma::uword>(rank))));
        EXPECT_FLOAT_EQ(scores[s], static_cast<float>(std::sqrt(tail) / arma::norm(F, "fro")))
            << "rank " << rank << ", split " << s;
      }
    }
  }
}

TEST(ParalinearScore, HandComputedFourPointSums) {
  // Taxa 1 and 2 agree, and so do 3 and 4: d(1, 2) = d(3, 4) = 0. Every other
  // pair's table is 2 I + 1 1^T (3 on the diagonal, 1 off it), of total 24
  // and base frequencies 1/4, so D^-1/2 J D^-1/2 = 4 J has eigenvalues 1 and
  // 1/3 (three times): d = -1/4 ln (1/27) = 3/4 ln 3.
  std::vector<Pattern> patterns;
  static const char* const kLetters[] = {"A", "C", "G", "T"};
  std::vector<std::string> names;
  for (const char* x : kLetters) {
    for (const char* y : kLetters) names.push_back(std::string(x) + x + y + y);
  }
  for (std::size_t i = 0; i < names.size(); ++i) patterns.push_back({names[i].c_str(), i % 5 == 0 ? 3.0 : 1.0});
  const DnaCounts counts = counts_of(patterns);
  const double d = 0.75 * std::log(3.0);
  EXPECT_NEAR(paralinear_distance(counts, 0, 1), 0.0, 1e-12);
  EXPECT_NEAR(paralinear_distance(counts, 0, 2), d, 1e-12);
  const SplitValues scores = paralinear_split_scores(counts);
  EXPECT_NEAR(scores[0], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(scores[1], static_cast<float>(2 * d));
  EXPECT_FLOAT_EQ(scores[2], static_cast<float>(2 * d));
  EXPECT_EQ(best_split(scores), 0);
}

TEST(ParalinearScore, EqualsTheSingularValuesOfTheNormalisedPairTables) {
  const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (const DnaCounts& counts : assorted_counts()) {
    double distance[4][4] = {};
    for (const auto& pair : pairs) {
      const double expected = paralinear_by_singular_values(
          pair_table_by_loops(counts, static_cast<std::size_t>(pair[0]), static_cast<std::size_t>(pair[1])));
      const double d = paralinear_distance(counts, pair[0], pair[1]);
      EXPECT_GE(d, 0.0);
      if (std::isinf(expected)) {
        EXPECT_EQ(d, expected);
      } else {
        EXPECT_NEAR(d, expected, 1e-12 * (1.0 + expected));
      }
      distance[pair[0]][pair[1]] = expected;
    }
    const SplitValues scores = paralinear_split_scores(counts);
    EXPECT_FLOAT_EQ(scores[0], static_cast<float>(distance[0][1] + distance[2][3]));
    EXPECT_FLOAT_EQ(scores[1], static_cast<float>(distance[0][2] + distance[1][3]));
    EXPECT_FLOAT_EQ(scores[2], static_cast<float>(distance[0][3] + distance[1][2]));
  }
}

TEST(ParalinearScore, ASingularPairTableMakesItsSplitInfinite) {
  // Taxa 1 and 2 read AA, AC, CA, CC, GG and TT: their table has two equal
  // rows, det 0. Every other pair's table has det > 0.
  const DnaCounts counts = counts_of({{"AACA", 1}, {"ACTC", 1}, {"CATC", 1}, {"CCGC", 1}, {"GGGG", 1}, {"TTAT", 1}});
  EXPECT_EQ(paralinear_distance(counts, 0, 1), std::numeric_limits<double>::infinity());
  const SplitValues scores = paralinear_split_scores(counts);
  EXPECT_EQ(scores[0], kInfinite);
  EXPECT_TRUE(std::isfinite(scores[1]) && std::isfinite(scores[2]));
  EXPECT_NE(best_split(scores), 0);
  EXPECT_EQ(split_weights(scores)[0], 0.0f);
}

TEST(ParalinearScore, AQuartetWithoutAFiniteSplitIsATieOfThirds) {
  const std::vector<std::pair<const char*, DnaCounts>> cases = {
      {"taxon 1 all A", counts_of({{"AACG", 2}, {"ACGT", 3}, {"AGTA", 1}, {"ATAC", 4}})},
      {"no counts", DnaCounts{}},
  };
  for (const auto& [label, counts] : cases) {
    SCOPED_TRACE(label);
    const SplitValues scores = paralinear_split_scores(counts);
    EXPECT_EQ(scores, (SplitValues{kInfinite, kInfinite, kInfinite}));
    EXPECT_EQ(best_split(scores), -1);
    EXPECT_EQ(split_weights(scores), (SplitValues{1.0f / 3, 1.0f / 3, 1.0f / 3}));
  }
}

}  // namespace
}  // namespace vesk2
